// Desktop entry: plays the host's part and runs the frame loop, in a window (SDL) or
// headless.
#include <CLI/CLI.hpp>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    std::string screenshot, server;
    bool fast = false, realtime = false;
    int updatePort = 0, loginPort = 0;
    CLI::App cli{"The game client. Without --server it talks to the update service and the login gateway on "
                 "VELMORA_SERVER_HOST, the setting velmora_server_host, or 127.0.0.1."};
    cli.add_option("--backend", backend, "sdl opens a window (the default when a display is present), headless "
                                         "draws nothing")
        ->check(CLI::IsMember({"sdl", "headless"}));
    cli.add_option("--frames", opts.maxFrames, "stop after N frames; 0 (the default) runs until the window is "
                                               "closed or the process is stopped")
        ->check(CLI::Range(0, INT_MAX));
    cli.add_flag("--fast", fast, "run frames back to back instead of at 60 per second");
    cli.add_option("--screenshot", screenshot, "render offscreen (no display needed) and write the last frame as "
                                               "a PNG; frames run back to back unless --realtime");
    cli.add_flag("--realtime", realtime, "keep frames at 60 per second with --screenshot, so that network "
                                         "replies and timers have the time they take");
    cli.add_option(ServerHost::kFlag, server, "the host of the update service and the login gateway")
        ->check([](const std::string& v) {
            return ServerHost::isValid(v) ? std::string() : std::string("not a host name or address: ") + v;
        });
    cli.add_option("--update-port", updatePort, "the update service's port (else VELMORA_UPDATE_PORT, the "
                                                "setting velmora_update_port, or 8999)")
        ->check(CLI::Range(1, 65535));
    cli.add_option("--login-port", loginPort, "the login gateway's port (else VELMORA_LOGIN_PORT, the setting "
                                              "velmora_login_port, or 8000)")
        ->check(CLI::Range(1, 65535));
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (fast && realtime) {
        std::fprintf(stderr, "velmora: --fast and --realtime exclude each other\n");
        return 2;
    }
    opts.realTime = !fast;
    if (!server.empty()) ServerHost::setCommandLineHost(server);
    ServerHost::setCommandLinePorts(updatePort, loginPort);
    if (!screenshot.empty()) {
        backend = "sdl";
        opts.realTime = realtime;  // a picture of frame N need not wait for it, unless asked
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
            if (!screenshot.empty()) {
                std::error_code ec;
                auto size = std::filesystem::file_size(screenshot, ec);
                std::printf("velmora: wrote %s (%llu bytes)\n", screenshot.c_str(),
                            static_cast<unsigned long long>(ec ? 0 : size));
            }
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
