/*
 * Checks the string table that ResMgr reads from the resource files, and the in-place text
 * replacement it offers. The table is found through the search paths of FileUtils and read once,
 * on first use. A test therefore sets the paths before it asks for a text, and a later change of
 * paths shows after destroyInstance().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Util/ResMgr.h"
#include "eng/FileUtils.h"
#include "eng/Ref.h"

namespace {

void useFixtureResources() { eng::FileUtils::getInstance()->setSearchPaths({std::string(VELMORA_FIXTURES) + "/anim"}); }

// Copies the text out of the autoreleased object, so the result does not depend on the pool.
std::string text(const char* key) { return ResMgr::getInstance()->getString(key)->getString(); }

TEST(StringTable, TextsComeWithBackslashNTurnedIntoLineFeeds) {
    useFixtureResources();
    struct Case {
        const char* key;
        std::string expected;
    };
    // A backslash and an n in the file become one line feed, while other backslashes stay. A key
    // that is absent or holds no string gives an empty text, not null.
    const std::vector<Case> cases = {
        {"buy", "购买"},
        {"one_break", "a\nb"},
        {"three_breaks", "\n一\n二\n"},
        {"no_break", "a\\b\\\\c"},
        {"editnotice", "编辑\n公告"},
        {"empty", ""},
        {"not_in_the_file", ""},
        {"number", ""},  // only string values are texts
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.key), c.expected) << c.key;
}

TEST(StringTable, EveryKeyTheClientUsesHasAText) {
    useFixtureResources();
    for (const char* key : {"buy", "join", "creategang", "exitgang", "editnotice", "requestlist", "gangskill",
                            "gangmember", "myfriend", "latest", "blacklist"})
        EXPECT_FALSE(text(key).empty()) << key;
}

TEST(StringTable, ResultIsANewAutoreleasedString) {
    useFixtureResources();
    eng::RefString* a = ResMgr::getInstance()->getString("buy");
    eng::RefString* b = ResMgr::getInstance()->getString("buy");
    EXPECT_NE(a, b);
    // The single reference belongs to the autorelease pool, so a caller that keeps the string past
    // the pool's release has to retain it.
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_TRUE(eng::AutoreleasePool::instance().contains(a));
}

TEST(StringTable, MissingFileGivesEmptyTextsUntilTheTableIsMadeAgain) {
    eng::FileUtils::getInstance()->setSearchPaths({});
    ResMgr* first = ResMgr::getInstance();
    EXPECT_EQ(ResMgr::getInstance(), first);
    EXPECT_EQ(text("buy"), "");

    useFixtureResources();
    EXPECT_EQ(text("buy"), "") << "the table is read once, on first use";
    // The failed read left an empty table in place, which is not retried. Dropping the instance
    // makes the next getInstance() read the file again.
    ResMgr::destroyInstance();
    EXPECT_EQ(text("buy"), "购买");
}

// The search continues after the inserted text, so replacing "a" by "aa" in "aa" ends with "aaaa"
// instead of finding its own output forever. In "aaa" the first "aa" is used up and the single "a"
// remains, giving "ba".
TEST(StringTable, FindReplaceGoesOnBehindEachInsertedText) {
    struct Case {
        const char* name;
        std::string text, search, replacement, expected;
    };
    const std::vector<Case> cases = {
        {"every occurrence", "aXbXc", "X", "YY", "aYYbYYc"},
        {"replacement holding the search", "aa", "a", "aa", "aaaa"},
        {"left to right without overlap", "aaa", "aa", "b", "ba"},
        {"removal", "a\\nb", "\\n", "", "ab"},
        {"at both ends", "XmidX", "X", "-", "-mid-"},
        {"nothing to find", "abc", "z", "y", "abc"},
        {"empty text", "", "a", "b", ""},
        {"empty search does nothing", "abc", "", "y", "abc"},
    };
    for (const Case& c : cases) {
        // Works on a copy, because the replacement changes its argument and the cases are const.
        std::string t = c.text;
        ResMgr::stringFindReplace(t, c.search, c.replacement);
        EXPECT_EQ(t, c.expected) << c.name;
    }
}

} // namespace
