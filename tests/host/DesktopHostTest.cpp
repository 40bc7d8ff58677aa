/*
 * Checks what the desktop host answers for device identifiers, storage and package paths, and what
 * it does when asked to make a directory or install a package. Values are looked up in environment
 * variables first, then in a settings file in the writable directory, then in a default. The host
 * is a singleton shared by all tests, so the fixture gives each one cleared variables and its own
 * temporary directory. Tests change a source and ask again, which works only while the host reads
 * its sources afresh.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "DesktopHost.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "support/TempDir.h"

namespace {

using host::DesktopHost;

// Cleared before and after each test. A variable that a new test sets belongs in this list, or it
// leaks into the tests that follow.
const char* const kHostVariables[] = {"VELMORA_IMEI", "VELMORA_IMSI", "VELMORA_APK_PATH", "VELMORA_DATA_DIR"};

class DesktopHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : kHostVariables) unsetenv(v);
        eng::FileUtils::getInstance()->setWritablePath(dir.path());
    }
    void TearDown() override {
        for (const char* v : kHostVariables) unsetenv(v);
    }
    void writeSettings(const std::string& text) {
        // Each call replaces the whole file. Binary mode keeps line ends and control characters as
        // given, and the temporary stream closes with the statement, so the host reads a complete
        // file.
        std::ofstream(dir.file(DesktopHost::kSettingsFile), std::ios::binary) << text;
    }
    DesktopHost& desktop = *DesktopHost::getInstance();
    testsupport::TempDir dir;
};

TEST_F(DesktopHostTest, DeviceIdentifiersComeFromTheEnvironmentThenTheSettingsFileElseEmpty) {
    struct Case {
        const char* name;
        // nullopt leaves the variable unset, while an empty string sets it to nothing; the host
        // treats the two differently.
        std::optional<std::string> env;
        std::optional<std::string> file;
        std::string imei;
    };
    // A dropped line counts as absent, so an earlier good one stands: imei=5 followed by a bad
    // imei=6 gives 5. An unprintable variable is passed over in the same way, but an empty one is
    // used.
    const Case cases[] = {
        {"nothing set: a desktop has none", std::nullopt, std::nullopt, ""},
        {"from the file", std::nullopt, "imei=861234567890123\n", "861234567890123"},
        {"the environment wins", "351111111111111", "imei=861234567890123\n", "351111111111111"},
        {"an empty variable still wins", "", "imei=861234567890123\n", ""},
        {"spaces, comments and CRLF", std::nullopt, "# device\r\n  imei = 42 \r\nimsi=7\r\n", "42"},
        {"the last line of a key wins", std::nullopt, "imei=1\nimei=2\n", "2"},
        {"a longer key is another key", std::nullopt, "imeisv=9\n", ""},
        {"a line without '=' is skipped", std::nullopt, "imei\nimei=5\n", "5"},
        {"a control character drops the line", std::nullopt, "imei=5\nimei=6\x1b[2J\n", "5"},
        {"an overlong value drops the line", std::nullopt, "imei=5\nimei=" + std::string(2000, '1') + "\n", "5"},
        {"an unprintable variable falls back to the file", "1\n2", "imei=3\n", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case, whose variable or file would otherwise answer for this one.
        unsetenv("VELMORA_IMEI");
        std::filesystem::remove(dir.file(DesktopHost::kSettingsFile));
        if (c.env) setenv("VELMORA_IMEI", c.env->c_str(), 1);
        if (c.file) writeSettings(*c.file);
        EXPECT_EQ(desktop.getImei(), c.imei);
    }
    unsetenv("VELMORA_IMEI");
    writeSettings("imei=1\nimsi=460001234567890\n");
    EXPECT_EQ(desktop.getImsi(), "460001234567890");
    setenv("VELMORA_IMSI", "460009999999999", 1);
    EXPECT_EQ(desktop.getImsi(), "460009999999999");
}

TEST_F(DesktopHostTest, BadSettingLinesAreLoggedByNumberWithoutTheirValue) {
    // The escape \x01 ends at the s because that is no hex digit; a letter from a to f there would
    // become part of it.
    writeSettings("imei 861234567890123\nimei=8612\x01secret\n");
    eng::LogCapture logs;
    EXPECT_EQ(desktop.getImei(), "");
    EXPECT_TRUE(logs.contains("line 1 has no '='"));
    EXPECT_TRUE(logs.contains("line 2 is too long or not printable"));
    // Both bad lines contain 8612, so its absence from the whole log shows that not even part of
    // an identifier is written out.
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.find("8612"), std::string::npos) << line;
    }
}

TEST_F(DesktopHostTest, StorageAndPackagePathsLieInTheUsersDataDirectory) {
    std::string writable = dir.path() + "/";
    EXPECT_EQ(desktop.getSDPath(), writable);
    EXPECT_EQ(desktop.getApkPath(), writable + "velmora.apk");

    writeSettings("apk_path=/opt/velmora/client.apk\n");
    EXPECT_EQ(desktop.getApkPath(), "/opt/velmora/client.apk");
    setenv("VELMORA_APK_PATH", "/srv/client.apk", 1);
    EXPECT_EQ(desktop.getApkPath(), "/srv/client.apk");

    // Without a writable path set, the data directory variable decides.
    testsupport::TempDir other;
    // Forgets the writable path from SetUp, which would otherwise take precedence over the
    // variable.
    eng::FileUtils::getInstance()->reset();
    setenv("VELMORA_DATA_DIR", other.path().c_str(), 1);
    EXPECT_EQ(desktop.getSDPath(), other.path() + "/");
}

TEST_F(DesktopHostTest, CreateDirectoryMakesItsParentsAndLogsAFailure) {
    desktop.createDirectory(dir.file("res/ui/icons"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("res/ui/icons")));
    desktop.createDirectory(dir.file("res/ui/icons"));  // already there: nothing to say

    // A regular file cannot have children, so creating plain/sub must fail.
    std::ofstream(dir.file("plain")) << "x";
    eng::LogCapture logs;
    desktop.createDirectory(dir.file("plain/sub"));
    // An empty path is ignored silently: the counts below allow one log line for both calls.
    desktop.createDirectory("");
    EXPECT_EQ(logs.count("DesktopHost: cannot create directory"), 1u);
    EXPECT_EQ(logs.lines().size(), 1u);
}

TEST_F(DesktopHostTest, APackageIsNeverInstalledOnlyLogged) {
    std::string apk = dir.file("update.apk");
    std::ofstream(apk) << "PK";
    eng::LogCapture logs;
    desktop.setupApk(apk);
    EXPECT_TRUE(logs.contains("application packages are not installed on the desktop"));
    EXPECT_EQ(std::filesystem::file_size(apk), 2u);
    // The package is the only entry, so no copy or settings file appeared beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing else was written";
}

}  // namespace
