/*
 * Checks how XML descriptions become role records in one shared registry, and when a record is
 * kept, replaced or dropped. Descriptions arrive either as file paths through loadAnimation, which
 * the registry remembers, or as text given straight to addDataFromCache. A role is then looked up
 * by name, and its actions hold frame numbers that index the role's picture list. No fixture here
 * resets the registry, so a test that needs a known starting state must call removeAll or rely on
 * starting empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Util/AnimationUtilManager.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "eng/SpriteFrameCache.h"

namespace {

AnimationUtilManager* registry() { return AnimationUtilManager::sharedAnimationUtilManager(); }

// Must run before loadAnimation, whose relative paths are looked up under this folder.
void useFixtureResources() { eng::FileUtils::getInstance()->setSearchPaths({std::string(VELMORA_FIXTURES) + "/anim"}); }

// Builds three sibling paths: "hero" gives animation/hero.png, .plist and .xml. The XML path is
// the one that getConfigFileList reports.
void loadAnimation(const char* name) {
    std::string n(name);
    registry()->addAnimationFileInfo("animation/" + n + ".png", "animation/" + n + ".plist", "animation/" + n + ".xml");
}

TEST(AnimationRegistry, DescriptionFileGivesPicturesAndActions) {
    useFixtureResources();
    loadAnimation("hero");
    AnimationRoleData* hero = registry()->getAnimationRoleData("hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->getName(), "hero");
    EXPECT_EQ(hero->getPictures().size(), 6u);
    EXPECT_EQ(hero->getPictures()[4], "hero_4.png");
    EXPECT_NE(eng::SpriteFrameCache::getInstance()->getSpriteFrameByName("hero_4.png"), nullptr);

    struct Case {
        const char* action;
        float rate;
        std::vector<int32_t> frames;
    };
    // Frames are indices into the six pictures, so 0 to 5 are usable; in "broken", 7 and -1 fall
    // outside and are still kept in order.
    const std::vector<Case> cases = {
        {"walk", 10, {0, 1, 2, 3}},
        {"stand", 10, {0}},
        {"still", 0, {0, 1, 2}},  // no rate attribute
        {"spin", 30, {0, 1, 2, 3, 4}},
        // Indices out of range stay for the player to refuse; unreadable ones are skipped here.
        {"broken", 10, {0, 7, -1, 1}},
    };
    for (const Case& c : cases) {
        AnimationRoleAction* a = hero->getAction(c.action);
        ASSERT_NE(a, nullptr) << c.action;
        EXPECT_EQ(a->getName(), c.action);
        EXPECT_EQ(a->getFrameRate(), c.rate) << c.action;
        EXPECT_EQ(a->getFrames(), c.frames) << c.action;
    }
    EXPECT_EQ(hero->getAction("fly"), nullptr);
    EXPECT_EQ(registry()->getAnimationRoleData("hero_shadow"), nullptr) << "only the first role is read";
}

TEST(AnimationRegistry, DescriptionPathLoadsOnceUntilRemoveAll) {
    useFixtureResources();
    loadAnimation("hero");
    // A stand-in under the same name shows whether the second call read the file again.
    AnimationRoleData* stand_in = AnimationRoleData::create();
    registry()->addAnimationRoleData("hero", stand_in);
    loadAnimation("hero");
    EXPECT_EQ(registry()->getAnimationRoleData("hero"), stand_in);
    EXPECT_EQ(registry()->getConfigFileList(), std::vector<std::string>{"animation/hero.xml"});

    // Has to forget the file paths along with the roles: if the hero path stayed listed, the next
    // load would be skipped and the lookup would return null.
    registry()->removeAll();
    EXPECT_EQ(registry()->getAnimationRoleData("hero"), nullptr);
    EXPECT_TRUE(registry()->getConfigFileList().empty());
    loadAnimation("hero");
    ASSERT_NE(registry()->getAnimationRoleData("hero"), nullptr);
    EXPECT_NE(registry()->getAnimationRoleData("hero"), stand_in);
}

// A path counts as tried even when its file is missing, so the second call logs nothing. The count
// of 0 needs a registry that is empty at the start, as removeAll is not called here.
TEST(AnimationRegistry, MissingFilesLoadNothingAndAreNotTriedAgain) {
    useFixtureResources();
    eng::LogCapture log;
    loadAnimation("nobody");
    EXPECT_EQ(registry()->getAnimationRoles().count(), 0u);
    EXPECT_TRUE(log.contains("animation/nobody.xml"));
    log.clear();
    loadAnimation("nobody");
    EXPECT_TRUE(log.lines().empty());
}

TEST(AnimationRegistry, SameRoleNameReplacesTheEarlierRecordWhileItsHoldersKeepIt) {
    useFixtureResources();
    loadAnimation("hero");
    // Takes a reference before the replacement, so the old record outlives its removal from the
    // registry and can still be read below.
    eng::RefPtr<AnimationRoleData> old(registry()->getAnimationRoleData("hero"));
    registry()->addDataFromCache(R"(<a><role name="hero"><mov name="wave" rate="5"><f dI="0"/></mov></role></a>)");
    AnimationRoleData* now = registry()->getAnimationRoleData("hero");
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, old.get());
    EXPECT_NE(now->getAction("wave"), nullptr);
    // References waiting in the pool would still be counted; once they are drained, the 1 left is
    // the one held by old.
    eng::AutoreleasePool::instance().drain();
    EXPECT_EQ(old->getReferenceCount(), 1u) << "the registry let go of it";
    EXPECT_NE(old->getAction("walk"), nullptr);
}

TEST(AnimationRegistry, DescriptionTexts) {
    struct Case {
        const char* name;
        const char* xml;
        bool registered;
        int assertions;
    };
    // Text that does not parse logs one assertion; well-formed text without a usable role is
    // passed over silently.
    const std::vector<Case> cases = {
        {"empty text", "", false, 1},
        {"not XML", "role name=x", false, 1},
        {"unclosed root", "<a><role name=\"x\">", false, 1},
        {"root without role", "<a><mov name=\"m\"/></a>", false, 0},
        {"role without name", "<a><role><mov name=\"m\"/></role></a>", false, 0},
        {"role after another element", "<a><x/><role name=\"x\"/></a>", true, 0},
        {"role as root is not read", "<role name=\"x\"/>", false, 0},
    };
    for (const Case& c : cases) {
        // Without this, the "x" registered by "role after another element" would still be found in
        // the next case, which expects none.
        registry()->removeAll();
        eng::LogCapture log;
        registry()->addDataFromCache(c.xml);
        EXPECT_EQ(registry()->getAnimationRoleData("x") != nullptr, c.registered) << c.name;
        EXPECT_EQ(log.assertions(), c.assertions) << c.name;
        if (c.assertions) {
            EXPECT_TRUE(log.contains("XML error  or  XML is empty.")) << c.name;
        }
    }
}

TEST(AnimationRegistry, ActionsOfADescription) {
    registry()->addDataFromCache(
        R"(<a><role name="x"><bmplist><b name="A"/><b/><b name="C"/></bmplist>)"
        R"(<mov rate="9"><f dI="0"/></mov>)"
        R"(<mov name="m" rate="4" rotation="90" flipX="true"><f dI="2"/><f dI="0"/><f dI="2"/></mov>)"
        R"(<mov name="r" rate="fast"><f dI="1"/></mov>)"
        R"(<mov name="twice" rate="1"><f dI="0"/></mov><mov name="twice" rate="2"><f dI="1"/></mov>)"
        R"(</role></a>)");
    AnimationRoleData* x = registry()->getAnimationRoleData("x");
    ASSERT_NE(x, nullptr);
    // The empty string holds index 1, so "C" stays at 2, the index that action "m" uses.
    EXPECT_EQ(x->getPictures(), (std::vector<std::string>{"A", "", "C"})) << "a nameless picture keeps its index";
    // Five mov elements: one has no name and the two called "twice" share one entry, which leaves
    // m, r and twice.
    EXPECT_EQ(x->getActions().count(), 3u) << "the nameless action is skipped";
    AnimationRoleAction* m = x->getAction("m");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getFrames(), (std::vector<int32_t>{2, 0, 2}));
    EXPECT_EQ(m->getRotation(), 90);
    EXPECT_TRUE(m->isFlipX());
    EXPECT_EQ(x->getAction("r")->getFrameRate(), 0.0f) << "a rate that is no integer is none";
    EXPECT_EQ(x->getAction("twice")->getFrameRate(), 2.0f) << "the later action of a name wins";
}

TEST(AnimationRegistry, TextNeedNotEndInAZeroByte) {
    const std::string xml = R"(<a><role name="x"/></a>)";
    // The tail would make the XML malformed, so the role is found only if parsing stops at the
    // length passed in.
    std::string buffer = xml + "<garbage";
    registry()->addDataFromCache(buffer.data(), xml.size());
    EXPECT_NE(registry()->getAnimationRoleData("x"), nullptr);
}

} // namespace
