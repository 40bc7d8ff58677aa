// Resource lookup through the search paths stays true to the disk when files come and go.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "eng/FileUtils.h"
#include "eng/TempRoots.h"

using namespace eng;

struct FileChangeCase {
    const char* name;
    // Looks "a.txt" up once, changes the disk, and returns what a second lookup should give.
    std::function<std::string(TempRoots&, FileUtils&)> changeDisk;
};

TEST(FileSearch, LookupsAfterAFileChangeSeeTheDiskNotAnEarlierAnswer) {
    const std::vector<FileChangeCase> cases = {
        {"a removed file is no longer found",
         [](TempRoots&, FileUtils& fu) {
             EXPECT_TRUE(fu.removeFile(fu.fullPathForFilename("a.txt")));
             return std::string();
         }},
        {"a file written into an earlier search path wins over the packaged one",
         [](TempRoots& roots, FileUtils& fu) {
             std::string mine = roots.writablePath() + "a.txt";
             EXPECT_TRUE(fu.writeDataToFile({'x'}, mine));
             return mine;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoots roots;
        FileUtils& fu = *FileUtils::getInstance();
        std::filesystem::create_directories(roots.writablePath());
        fu.setSearchPaths({roots.writablePath()});
        std::string packaged = roots.addResource("a.txt", "packaged");
        ASSERT_EQ(fu.fullPathForFilename("a.txt"), packaged);
        std::string expected = c.changeDisk(roots, fu);
        EXPECT_EQ(fu.fullPathForFilename("a.txt"), expected);
        EXPECT_EQ(fu.isFileExist("a.txt"), !expected.empty());
    }
}
