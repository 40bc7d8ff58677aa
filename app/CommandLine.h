#pragma once
// The desktop runner's command line, checked before anything starts: a value that is
// missing, not a number, out of range or not a host is refused with its reason.
#include <string>

struct CommandLine {
    std::string backend;  // "sdl" or "headless"
    int frames = 0;       // 0: no limit
    bool fast = false;
    bool realtime = false;
    std::string screenshot;
    std::string server;
    int updatePort = 0, loginPort = 0;  // 0: not given
    bool logFile = false;  // the log also to kLogFileName under the writable path
    static constexpr const char* kLogFileName = "velmora.log";

    // Whether to run; when not, exitCode and output say why (the help, or an error).
    struct Result {
        bool run = false;
        int exitCode = 0;
        std::string output;
    };
    static Result parse(int argc, const char* const* argv, CommandLine& out);
};
