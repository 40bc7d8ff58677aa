/*
 * Checks which resource names may go into a file path, and how the path is made from them.
 * isAcceptable() judges a name by itself; path() puts an accepted name into a pattern and gives
 * nullopt for a refused one.
 */
#include <gtest/gtest.h>

#include <string>

#include "Util/ResourceName.h"

// Two dots are refused as a whole path segment, at any position, but allowed within a longer one
// such as "a..b". Bytes above 0x7F pass, so UTF-8 names work.
TEST(ResourceNames, OnlyShortRelativeNamesAreAccepted) {
    struct Case {
        const char* what;
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {"plain name", "emotion", true},
        {"sub folder", "gui/face.png", true},
        {"CJK bytes", "\xE5\xAD\x97.png", true},
        {"dots inside a name", "a..b/c.png", true},
        {"the longest name", std::string(ResourceName::kMaxLength, 'a'), true},
        {"one byte too long", std::string(ResourceName::kMaxLength + 1, 'a'), false},
        {"empty", "", false},
        {"absolute", "/etc/passwd", false},
        {"parent at the start", "../x", false},
        {"parent inside", "gui/../../x", false},
        {"parent at the end", "gui/..", false},
        {"backslash", "gui\\x", false},
        {"NUL", std::string("a\0b", 3), false},
        {"control byte", "a\x1F", false},
        {"delete byte", "a\x7F", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ResourceName::isAcceptable(c.name), c.accepted);
    }
}

TEST(ResourceNames, PathsAreBuiltWithinTheirBound) {
    EXPECT_EQ(ResourceName::path("animation/%s.plist", "emotion"), "animation/emotion.plist");
    EXPECT_EQ(ResourceName::path("fonts/%s.ttf", "../x"), std::nullopt);
    std::string longest(ResourceName::kMaxLength, 'a');
    ASSERT_TRUE(ResourceName::path("animation/%s.plist", longest).has_value());
    // The pattern adds 16 characters to the name: 10 for "animation/" and 6 for ".plist". The
    // longest name must come through uncut.
    EXPECT_EQ(ResourceName::path("animation/%s.plist", longest)->size(), ResourceName::kMaxLength + 16);
}
