// Desktop entry: plays the host's part and runs the frame loop, in a window (SDL) or
// headless.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/ServerHost.h"
#include "NativeEntry.h"
#include "eng/Application.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#if VELMORA_SDL
#include "eng/SdlBackend.h"
#endif

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

constexpr const char* kUsage =
    "usage: velmora [--backend sdl|headless] [--frames N] [--fast] [--screenshot FILE] [--server HOST]\n"
    "  --backend     sdl opens a window (the default when a display is present), headless draws nothing\n"
    "  --frames N    stop after N frames\n"
    "  --fast        run frames back to back instead of at 60 per second\n"
    "  --screenshot  render offscreen (no display needed) and write the last frame as a PNG\n"
    "  --server      the host of the update service and the login gateway (else VELMORA_SERVER_HOST,\n"
    "                the setting velmora_server_host, or 127.0.0.1)\n";

bool displayPresent() {
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(var);
        if (v && *v) return true;
    }
    return false;
}

// Pictures of the game's own art go in the resource root; the placeholders generated at
// build time stand in for those that are missing.
void addPlaceholderPictures() {
#ifdef VELMORA_PLACEHOLDERS
    eng::FileUtils* fu = eng::FileUtils::getInstance();
    fu->addSearchPath(fu->getResourceRoot());
    fu->addSearchPath(VELMORA_PLACEHOLDERS);
#endif
}
} // namespace

int main(int argc, char** argv) {
    eng::headless::RunOptions opts;
    std::string backend = displayPresent() ? "sdl" : "headless";
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            opts.maxFrames = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--fast") == 0) {
            opts.realTime = false;
        } else if (std::strcmp(argv[i], ServerHost::kFlag) == 0 && i + 1 < argc) {
            ServerHost::setCommandLineHost(argv[++i]);
        } else if (std::strcmp(argv[i], "--backend") == 0 && i + 1 < argc) {
            backend = argv[++i];
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("%s", kUsage);
            return 0;
        } else {
            std::fprintf(stderr, "velmora: unknown argument %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (backend != "sdl" && backend != "headless") {
        std::fprintf(stderr, "velmora: unknown backend %s\n%s", backend.c_str(), kUsage);
        return 2;
    }
    if (!screenshot.empty()) {
        backend = "sdl";
        opts.realTime = false;  // a picture of frame N does not need to wait for it
        if (opts.maxFrames <= 0) opts.maxFrames = 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    opts.stopRequested = [] { return g_stop != 0; };

    addPlaceholderPictures();
    velmora_nativeInit();
    int frames = 0;
    bool ran = false;
    if (backend == "sdl") {
#if VELMORA_SDL
        eng::SdlBackend::Options o;
        o.offscreen = !screenshot.empty();
        o.width = static_cast<int>(opts.frameWidth);
        o.height = static_cast<int>(opts.frameHeight);
        o.audio = screenshot.empty();
        if (auto sdl = eng::SdlBackend::create(o)) {
            eng::log("velmora: starting %s at %dx%d", o.offscreen ? "offscreen" : "in a window", o.width, o.height);
            frames = sdl->run(*eng::Application::getInstance(), opts);
            ran = true;
            bool saved = screenshot.empty() || sdl->saveScreenshot(screenshot);
            velmora_nativeShutdown();
            if (!saved) return 1;
        } else if (!screenshot.empty()) {
            return 1;
        } else {
            eng::log("velmora: no window; running headless");
        }
#else
        if (!screenshot.empty()) {
            std::fprintf(stderr, "velmora: built without the SDL backend; no screenshot\n");
            return 1;
        }
        eng::log("velmora: built without the SDL backend; running headless");
#endif
    }
    if (!ran) {
        eng::log("velmora: starting headless at %.0fx%.0f", opts.frameWidth, opts.frameHeight);
        frames = eng::headless::run(*eng::Application::getInstance(), opts);
        velmora_nativeShutdown();
    }
    eng::log("velmora: stopped after %d frames", frames);
    return 0;
}
