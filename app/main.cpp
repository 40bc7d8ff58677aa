// Desktop entry: plays the host's part and runs the frame loop headless.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/ServerHost.h"
#include "NativeEntry.h"
#include "eng/Application.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Log.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv) {
    eng::headless::RunOptions opts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            opts.maxFrames = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--fast") == 0) {
            opts.realTime = false;
        } else if (std::strcmp(argv[i], ServerHost::kFlag) == 0 && i + 1 < argc) {
            ServerHost::setCommandLineHost(argv[++i]);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: velmora [--frames N] [--fast] [--server HOST]\n");
            return 0;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    opts.stopRequested = [] { return g_stop != 0; };

    velmora_nativeInit();
    eng::log("velmora: starting headless at %.0fx%.0f", opts.frameWidth, opts.frameHeight);
    int frames = eng::headless::run(*eng::Application::getInstance(), opts);
    eng::Director::getInstance()->end();
    eng::Director::getInstance()->step(0);
    eng::log("velmora: stopped after %d frames", frames);
    return 0;
}
