/*
 * Checks that an animation code in markup becomes a playing AnimationRole among the children of a
 * rich text, using the default maker and fixture files instead of a stub. The fixture sets the
 * search path, resets the maker and runs a scene; the tests then build markup, lay it out and pick
 * the players from the children.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Util/AnimationRole.h"
#include "Util/AnimationUtilManager.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "gui/RichText.h"
#include "support/SceneFixtures.h"

namespace {

class RichTextAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::FileUtils::getInstance()->setSearchPaths({std::string(VELMORA_FIXTURES) + "/anim"});
        RichText::setAnimationMaker(nullptr);  // the player, whatever an earlier test installed
        scene_ = fixtures::runScene();
        eng::headless::step(0);
    }

    // The buffer from wrapAnim belongs to the caller and is released with free. The copy goes by
    // the returned length, not by a terminator.
    static std::string anim(const char* name, const char* action) {
        int length = 0;
        char* markup = RichText::wrapAnim(name, action, &length);
        std::string out(markup, size_t(length));
        std::free(markup);
        return out;
    }

    static std::vector<AnimationRole*> roles(const RichText* text) {
        std::vector<AnimationRole*> out;
        for (eng::Node* child : text->getChildren())
            if (auto* role = dynamic_cast<AnimationRole*>(child)) out.push_back(role);
        return out;
    }

    eng::Scene* scene_ = nullptr;
};

TEST_F(RichTextAnimationTest, AnimationCodeShowsTheLoopingPlayerAtItsFrameSize) {
    const std::string markup = anim("hero", "walk");
    RichText* text = RichText::create(markup.data(), int(markup.size()));
    scene_->addChild(text);
    std::vector<AnimationRole*> found = roles(text);
    ASSERT_EQ(found.size(), 1u);
    AnimationRole* hero = found[0];
    EXPECT_EQ(hero->getCurrentAction(), "walk");
    EXPECT_EQ(hero->getLoop(), 1);
    EXPECT_EQ(text->getRealWidth(), 16) << "the width of its first frame";
    // The text is in the running scene, so the step reaches the player; a quarter of a second
    // brings the walk to frame index 2.
    eng::headless::step(0.25f);
    EXPECT_EQ(hero->getFrameIndex(), 2) << "it plays on the stage";
}

TEST_F(RichTextAnimationTest, FilesAreRegisteredOnceAndUnknownAnimationsPlaceNothing) {
    const std::string hero = anim("hero", "walk");
    RichText* a = RichText::create(hero.data(), int(hero.size()));
    RichText* b = RichText::create(hero.data(), int(hero.size()));
    EXPECT_EQ(roles(a).size(), 1u);
    EXPECT_EQ(roles(b).size(), 1u);
    // The manager is shared, so the file may already be registered by an earlier test; it must
    // still be listed once. The whole list is compared, so any other file still registered would
    // fail this.
    EXPECT_EQ(AnimationUtilManager::sharedAnimationUtilManager()->getConfigFileList(),
              std::vector<std::string>{"animation/hero.xml"});

    const std::string nobody = anim("nobody", "walk");
    // The text itself is still created, and the missing animation leaves no gap: the width stays
    // 0.
    RichText* c = RichText::create(nobody.data(), int(nobody.size()));
    EXPECT_TRUE(roles(c).empty());
    EXPECT_EQ(c->getRealWidth(), 0);
}

} // namespace
