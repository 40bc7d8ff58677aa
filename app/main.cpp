// Desktop entry: plays the host's part and runs the frame loop, in a window (SDL) or
// headless.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CommandLine.h"
#include "Common/ServerHost.h"
#include "NativeEntry.h"
#include "eng/Application.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#if VELMORA_SDL
#include "DesktopHost.h"
#include "SdlVoiceDevice.h"
#include "Util/JniUtil.h"
#include "eng/SdlBackend.h"
#endif

namespace {
// Set by the handler and read by opts.stopRequested, so a signal lets the frame loop finish and
// the shutdown run.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

bool displayPresent() {
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(var);
        // A variable that is set but empty counts as no display.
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
    CommandLine cl;
    // The default is stored before parsing, so only an explicit --backend replaces it.
    cl.backend = displayPresent() ? "sdl" : "headless";
    CommandLine::Result parsed = CommandLine::parse(argc, argv, cl);
    if (!parsed.run) {
        // Requested help goes to standard output; an error goes to standard error.
        std::fputs(parsed.output.c_str(), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    std::string backend = cl.backend, screenshot = cl.screenshot;
    opts.maxFrames = cl.frames;
    opts.realTime = !cl.fast;
    if (!cl.server.empty()) ServerHost::setCommandLineHost(cl.server);
    // Passed on even when no port was given, as 0 then says so.
    ServerHost::setCommandLinePorts(cl.updatePort, cl.loginPort);
    if (!screenshot.empty()) {
        // A screenshot needs the SDL renderer, so it overrides --backend headless as well as the
        // default.
        backend = "sdl";
        opts.realTime = cl.realtime;  // a picture of frame N need not wait for it, unless asked
        // A limit of 0 would run without end and have no last frame to save. With --screenshot
        // alone one frame is drawn; --frames 30 saves the thirtieth.
        if (opts.maxFrames <= 0) opts.maxFrames = 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    opts.stopRequested = [] { return g_stop != 0; };

    // Opened before velmora_nativeInit so that its first log line reaches the file too.
    if (cl.logFile) velmora_startLogFile(CommandLine::kLogFileName);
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
            // Voice clips through the mixer the backend opened; its end reaches the game as the
            // Java host's would.
            if (auto voice = host::SdlVoiceDevice::create(
                    [] { Java_com_tessil_velmora_Utils_deleteRecord(nullptr, nullptr); }))
                host::DesktopHost::getInstance()->setVoiceDevice(std::move(voice));
            frames = sdl->run(*eng::Application::getInstance(), opts);
            ran = true;
            // The picture is taken before the shutdown, which ends the director. Without
            // --screenshot nothing is saved and this counts as success.
            bool saved = screenshot.empty() || sdl->saveScreenshot(screenshot);
            velmora_nativeShutdown();
            // A failed save is reported only after the shutdown, so that the connection's threads
            // are joined on this path as well.
            if (!saved) return 1;
            if (!screenshot.empty()) {
                std::error_code ec;
                // With an error code file_size does not throw; on failure the size is printed as
                // 0.
                auto size = std::filesystem::file_size(screenshot, ec);
                std::printf("velmora: wrote %s (%llu bytes)\n", screenshot.c_str(),
                            static_cast<unsigned long long>(ec ? 0 : size));
            }
        } else if (!screenshot.empty()) {
            // No fallback for a screenshot: the headless run draws nothing that could be saved. A
            // plain windowed start goes on to the headless run below.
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
    // Reached with ran still false when headless was chosen, no window could be opened, or the SDL
    // backend is not built in.
    if (!ran) {
        eng::log("velmora: starting headless at %.0fx%.0f", opts.frameWidth, opts.frameHeight);
        frames = eng::headless::run(*eng::Application::getInstance(), opts);
        velmora_nativeShutdown();
    }
    eng::log("velmora: stopped after %d frames", frames);
    return 0;
}
