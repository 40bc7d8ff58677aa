// The runner's command line: what it takes, and what it refuses before anything starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace {
// Puts the program's name in front, since argv[0] is not an option. The list is taken by value, so
// the insertion leaves the caller's cases alone. Whatever cl holds before the call serves as the
// default.
CommandLine::Result parse(std::vector<const char*> args, CommandLine& cl) {
    args.insert(args.begin(), "velmora");
    return CommandLine::parse(static_cast<int>(args.size()), args.data(), cl);
}
} // namespace

TEST(CommandLine, BadValuesAreRefusedWithTheirReason) {
    // Each case gives one faulty command line and a text the message must contain, mostly the
    // option at fault, so that the user learns what to correct. 99999999999 is a well-formed
    // number but lies above 2147483647, the largest 32-bit int.
    struct Case {
        const char* name;
        std::vector<const char*> args;
        const char* reason;  // found in the output
    } cases[] = {
        {"frames not a number", {"--frames", "abc"}, "--frames"},
        {"frames beyond an int", {"--frames", "99999999999"}, "--frames"},
        {"negative frames", {"--frames", "-1"}, "--frames"},
        {"frames without a value", {"--frames"}, "--frames"},
        {"a host that is not one", {"--server", "a b;rm"}, "not a host name or address"},
        {"server without a value", {"--server"}, "--server"},
        {"a port beyond 65535", {"--update-port", "70000"}, "--update-port"},
        {"port 0", {"--login-port", "0"}, "--login-port"},
        {"an unknown backend", {"--backend", "gl"}, "--backend"},
        {"fast and realtime together", {"--fast", "--realtime"}, "excludes"},
        {"an unknown argument", {"--fps", "30"}, "--fps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so no value taken from an earlier command line can carry
        // over.
        CommandLine cl;
        CommandLine::Result r = parse(c.args, cl);
        EXPECT_FALSE(r.run);
        // A refusal differs from --help by its exit code: both end without running, but help ends
        // with 0.
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
    }
}

TEST(CommandLine, GoodValuesAreTaken) {
    CommandLine cl;
    // Set before parsing and not named among the arguments, to show that parse changes only what
    // was given.
    cl.backend = "headless";
    CommandLine::Result r = parse({"--frames", "600", "--realtime", "--screenshot", "login.png", "--server",
                                   "10.0.0.2", "--update-port", "9001", "--login-port", "9002"},
                                  cl);
    ASSERT_TRUE(r.run) << r.output;
    EXPECT_EQ(cl.frames, 600);
    EXPECT_TRUE(cl.realtime);
    // --realtime was given, and the two modes exclude each other, so fast must remain off.
    EXPECT_FALSE(cl.fast);
    EXPECT_EQ(cl.screenshot, "login.png");
    EXPECT_EQ(cl.server, "10.0.0.2");
    EXPECT_EQ(cl.updatePort, 9001);
    EXPECT_EQ(cl.loginPort, 9002);
    EXPECT_EQ(cl.backend, "headless") << "the default stays";
}

TEST(CommandLine, HelpSaysWhatZeroFramesMeans) {
    CommandLine cl;
    CommandLine::Result r = parse({"--help"}, cl);
    EXPECT_FALSE(r.run);
    // Asking for help is no error, so a script that calls it sees success although nothing runs.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("0 (the default) runs until the window is closed"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--realtime"), std::string::npos);
    EXPECT_NE(r.output.find("--update-port"), std::string::npos);
}

// ---- --log-file ------------------------------------------------------------------------------

#include <fstream>
#include <sstream>

#include "NativeEntry.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "support/TempDir.h"

namespace {
// Reads the bytes unchanged; a file that doesn't exist gives an empty string, which fails the
// exact comparison below.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace

TEST(CommandLine, LogFileFlagIsOffUnlessGiven) {
    // Two separate objects, so the flag set by the second parse can't be mistaken for a result of
    // the first.
    CommandLine off, on;
    ASSERT_TRUE(parse({}, off).run);
    EXPECT_FALSE(off.logFile);
    ASSERT_TRUE(parse({"--log-file"}, on).run);
    EXPECT_TRUE(on.logFile);
    CommandLine help;
    EXPECT_NE(parse({"--help"}, help).output.find("velmora.log in the writable directory"), std::string::npos);
}

// Lines logged from then on reach the file under the writable path, which the first line
// names, as well as standard error; stopping leaves the file as it was.
TEST(CommandLine, LogFileTakesEveryLineUnderTheWritablePath) {
    testsupport::TempDir dir;
    // Must come before the log file is started, because the bare file name is placed under the
    // path valid at that time.
    eng::FileUtils::getInstance()->setWritablePath(dir.path());
    // Built from what FileUtils returns, because the expected first line contains this very path.
    const std::string path = eng::FileUtils::getInstance()->getWritablePath() + CommandLine::kLogFileName;
    eng::log("before the file: not in it");
    ASSERT_TRUE(velmora_startLogFile(CommandLine::kLogFileName));
    for (int i = 0; i < 3; ++i) eng::log("line %d for the file", i);
    // Flushed while the file is still in use, so the three lines don't depend on what happens to
    // waiting lines when it is let go.
    eng::flushLog();
    ASSERT_TRUE(eng::setLogFile(""));
    eng::log("after the file: not in it");
    eng::flushLog();
    // Comparing the whole content also proves that the lines logged before and after are absent.
    EXPECT_EQ(fileText(path), "velmora: the log is also written to " + path +
                                  "\nline 0 for the file\nline 1 for the file\nline 2 for the file\n");

    // A path that leads through a plain file can't be opened, whatever rights the user has.
    std::ofstream(dir.file("plain")) << "a file, not a directory";
    // The capture starts only here, so the count covers just the failed attempt, which must be
    // reported once.
    eng::LogCapture log;
    EXPECT_FALSE(eng::setLogFile(dir.file("plain") + "/x.log"));
    EXPECT_EQ(log.count("cannot be opened"), 1u);
}
