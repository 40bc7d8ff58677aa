/*
 * Declares the options to CLI11 and parses argv straight into the fields of out. An option that is
 * absent leaves its field alone, so defaults the caller stored beforehand survive. The outcome
 * comes back in the Result and nothing is printed here; out is meant to be used only when run is
 * true.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <sstream>

#include "Common/ServerHost.h"

CommandLine::Result CommandLine::parse(int argc, const char* const* argv, CommandLine& out) {
    CLI::App cli{"The game client. Without --server it talks to the update service and the login gateway on "
                 "VELMORA_SERVER_HOST, the setting velmora_server_host, or 127.0.0.1.",
                 "velmora"};
    cli.add_option("--backend", out.backend,
                   "sdl opens a window (the default when a display is present), headless draws nothing")
        ->check(CLI::IsMember({"sdl", "headless"}));
    cli.add_option("--frames", out.frames,
                   "stop after N frames; 0 (the default) runs until the window is closed or the process is stopped")
        ->check(CLI::Range(0, INT_MAX));
    auto* fast = cli.add_flag("--fast", out.fast, "run frames back to back instead of at 60 per second");
    cli.add_option("--screenshot", out.screenshot,
                   "render offscreen (no display needed) and write the last frame as a PNG; frames run back to "
                   "back unless --realtime");
    // Giving --fast and --realtime together is a parse error, so later code need not choose
    // between them.
    cli.add_flag("--realtime", out.realtime,
                 "keep frames at 60 per second with --screenshot, so that replies and timers take their time")
        ->excludes(fast);
    cli.add_option(ServerHost::kFlag, out.server, "the host of the update service and the login gateway")
        ->check([](const std::string& v) {
            // CLI11 takes an empty string from a check as acceptance and any other text as the
            // reason for refusal.
            return ServerHost::isValid(v) ? std::string() : std::string("not a host name or address: ") + v;
        });
    // The range starts at 1, which keeps 0 free to mean that no port was given; the same holds for
    // the login port.
    cli.add_option("--update-port", out.updatePort,
                   "the update service's port (else VELMORA_UPDATE_PORT, the setting velmora_update_port, or 8999)")
        ->check(CLI::Range(1, 65535));
    cli.add_option("--login-port", out.loginPort,
                   "the login gateway's port (else VELMORA_LOGIN_PORT, the setting velmora_login_port, or 8000)")
        ->check(CLI::Range(1, 65535));
    cli.add_flag("--log-file", out.logFile,
                 std::string("also write the log to ") + kLogFileName +
                     " in the writable directory (VELMORA_DATA_DIR, else ~/.local/share/velmora), appended");
    Result r;
    try {
        cli.parse(argc, argv);
        r.run = true;
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help through this exception too. exit() then returns 0 and puts the help
        // in o, while a real error gives a non-zero code and its text in err.
        std::ostringstream o, err;
        r.exitCode = cli.exit(e, o, err);
        r.output = o.str() + err.str();
    }
    return r;
}
