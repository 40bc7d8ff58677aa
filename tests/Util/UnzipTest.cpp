// Utils::unzip on archives written here, hostile ones included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Util/Utils.h"
#include "eng/Log.h"
#include "support/TempDir.h"
#include "support/ZipWriter.h"

namespace fs = std::filesystem;
using testsupport::ZipEntry;

namespace {
// Reads in binary mode so that archives come back byte for byte. A file that can't be opened gives
// an empty string, so a missing file shows up as a failed comparison.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// isn't replaced again. The searched text must not be empty, or the loop would not end. Both
// callers replace with the same number of bytes, which keeps the sizes and offsets stored in the
// archive valid.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

// Every regular file under dir, relative to it, sorted.
std::vector<std::string> filesUnder(const std::string& dir) {
    std::vector<std::string> out;
    // Folders are listed too, with a slash behind the name, so even an empty folder that unzip
    // made is noticed.
    for (auto& e : fs::recursive_directory_iterator(dir))
        out.push_back(fs::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
    // The iterator gives no fixed order; sorting lets the tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

// Keeps the destination "out" and the archive's folder "zip" side by side in one temporary folder.
// An entry that climbs out of the destination by one level lands beside them, where listing the
// temporary folder reveals it.
class Unzip : public ::testing::Test {
protected:
    void SetUp() override {
        // The pause is a static of Utils and outlives the test, so TearDown sets it to 5 again.
        Utils::unzipEntryPauseMs = 0;
        fs::create_directories(out());
        fs::create_directories(tmp.file("zip"));
    }
    void TearDown() override { Utils::unzipEntryPauseMs = 5; }
    std::string out() const { return tmp.file("out"); }
    std::string archive() const { return tmp.file("zip/a.zip"); }
    bool write(const std::vector<ZipEntry>& entries) { return testsupport::writeZip(archive(), entries); }

    testsupport::TempDir tmp;
    eng::LogCapture log;
};
} // namespace

TEST_F(Unzip, PrefixFilterTakesMatchingEntriesWithThePrefixCutOff) {
    ASSERT_TRUE(write({{"assets/a.png", "A"}, {"assets/ui/b.png", "BB"}, {"lib/x.so", "X"}}));
    ASSERT_TRUE(Utils::unzip(out(), archive(), "assets/"));
    // The whole list is compared: lib/x.so must be absent, and ui/ must exist although the archive
    // has no entry of its own for that folder.
    EXPECT_EQ(filesUnder(out()), (std::vector<std::string>{"a.png", "ui/", "ui/b.png"}));
    EXPECT_EQ(readAll(out() + "/ui/b.png"), "BB");
    EXPECT_TRUE(log.contains("fileFilter:assets/"));
    EXPECT_TRUE(log.contains("end uncompressing"));
}

TEST_F(Unzip, DirectoriesOverwriteAndTrailingSlashOfTheDestination) {
    ASSERT_TRUE(write({{"assets/", ""}, {"ui/", ""}, {"ui/c.txt", "new"}}));
    std::ofstream(out() + "/old.txt") << "kept";
    fs::create_directories(out() + "/ui");
    // Longer than the new text on purpose: overwriting without truncating would leave "new
    // contents, longer".
    std::ofstream(out() + "/ui/c.txt") << "old contents, longer";
    // The second round unpacks over what the first one left, so its folders and files are already
    // there.
    for (const std::string& dest : {out(), out() + "/"}) {
        SCOPED_TRACE(dest);
        ASSERT_TRUE(Utils::unzip(dest, archive(), ""));
        EXPECT_EQ(readAll(out() + "/ui/c.txt"), "new");
        EXPECT_EQ(readAll(out() + "/old.txt"), "kept") << "nothing is deleted";
        EXPECT_TRUE(fs::is_directory(out() + "/assets"));
    }
    // The prefix's own folder entry leaves nothing to make and is skipped.
    fs::remove_all(out() + "/assets");
    ASSERT_TRUE(Utils::unzip(out(), archive(), "assets/"));
    EXPECT_FALSE(fs::exists(out() + "/assets"));
}

TEST_F(Unzip, HostileNamesFailTheWholeUnzipAndWriteNothingOutside) {
    // The entry is the name stored in the archive, the prefix is the filter handed to unzip. With
    // the filter "assets/", the entry "assets/../x" becomes "../x" only after the cut, so a check
    // has to hold for the name that is left.
    struct Case {
        const char* name;
        std::string entry;
        std::string prefix;
    } cases[] = {
        {"parent", "../x", ""},
        {"parent deeper", "a/../../x", ""},
        {"absolute", "/etc/velmora-unzip-x", ""},
        {"backslash parent", "..\\x", ""},
        {"drive", "C:\\x", ""},
        {"drive with slash", "C:/x", ""},
        {"directory entry", "d/../../", ""},
        {"parent after the prefix", "assets/../x", "assets/"},
        {"NUL hides the rest", "ok.txt@tail", ""},
        {"name longer than the buffer", std::string(600, 'n'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty destination, so whatever is found there comes from this
        // case.
        fs::remove_all(out());
        fs::create_directories(out());
        // The @ holds the place of a NUL byte, which is patched into the finished archive below.
        bool nul = c.entry.find('@') != std::string::npos;
        // The second entry is harmless; if it turned up, unzip would have gone on after refusing
        // the first.
        ASSERT_TRUE(write({{c.entry, "evil"}, {"after.txt", "later"}}));
        if (nul) {
            std::string bytes = readAll(archive());
            // The explicit count of 7 keeps the NUL in the string. Without it the replacement
            // would end after 6 bytes and the archive's length fields would no longer fit. A zip
            // holds each name twice, at the entry and in the central directory, and both are
            // replaced.
            replaceAll(bytes, "ok.txt@", std::string("ok.txt\0", 7));
            std::ofstream(archive(), std::ios::binary | std::ios::trunc) << bytes;
        }
        EXPECT_FALSE(Utils::unzip(out(), archive(), c.prefix));
        EXPECT_TRUE(filesUnder(out()).empty()) << "the entries after it are not extracted either";
        EXPECT_EQ(filesUnder(tmp.path()), (std::vector<std::string>{"out/", "zip/", "zip/a.zip"}));
        EXPECT_FALSE(fs::exists("/etc/velmora-unzip-x"));
    }
}

TEST_F(Unzip, ReadAndWriteFailuresGiveFalse) {
    // A damaged entry: its stored bytes no longer match its CRC.
    ASSERT_TRUE(write({{"good.txt", "fine"}, {"bad.txt", "CONTENT-TO-DAMAGE"}}));
    std::string bytes = readAll(archive());
    // One letter changes and the length stays, so the archive's structure is intact and just the
    // checksum of this entry is wrong.
    replaceAll(bytes, "CONTENT-TO-DAMAGE", "CONTENT-TO-DAMAGF");
    std::ofstream(archive(), std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(Utils::unzip(out(), archive(), ""));
    EXPECT_TRUE(log.contains("is damaged"));
    EXPECT_EQ(readAll(out() + "/good.txt"), "fine") << "entries before the failure stay";

    // A full disk: every write to /dev/full fails.
    ASSERT_TRUE(write({{"full", std::string(20000, 'z')}}));
    // The entry is called "full", so with /dev as the destination it is written to the Linux
    // device /dev/full. That device can be opened, so the failure comes from the writing and not
    // from the opening.
    EXPECT_FALSE(Utils::unzip("/dev", archive(), ""));
    EXPECT_TRUE(log.contains("can not write destination file /dev/full"));

    // A file where a folder must go, and a missing archive.
    ASSERT_TRUE(write({{"ui/b.png", "B"}}));
    // A plain file now has the name of the folder that ui/b.png needs.
    std::ofstream(out() + "/ui") << "a file";
    EXPECT_FALSE(Utils::unzip(out(), archive(), ""));
    EXPECT_FALSE(Utils::unzip(out(), tmp.file("missing.zip"), ""));
    EXPECT_TRUE(log.contains("can not open downloaded zip file " + tmp.file("missing.zip")));
}
