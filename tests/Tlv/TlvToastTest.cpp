// The toast: replaced at once, gone after 3 s, never in the way of touches.
#include <gtest/gtest.h>

#include "Tlv/Tlv_toast.h"
#include "TlvTestSupport.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Menu.h"
#include "eng/MenuItemSprite.h"
#include "eng/Ref.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "gui/RichText.h"

using namespace tlvtest;

namespace {

class Toast : public ScriptTest {};

TEST_F(Toast, ANewToastReplacesTheOldAndOnlyItsThreeSecondsCount) {
    Tlv_toast::show("one");
    eng::headless::advance(2.0f);
    Tlv_toast* first = Tlv_toast::current();
    Tlv_toast::show("two");
    EXPECT_NE(Tlv_toast::current(), first);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    eng::headless::advance(2.0f);
    EXPECT_NE(Tlv_toast::current(), nullptr);
    eng::headless::advance(1.1f);
    EXPECT_EQ(Tlv_toast::current(), nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(Toast, NullTextShowsNothingAndControlBytesBecomeSpaces) {
    Tlv_toast::show(nullptr);
    EXPECT_EQ(Tlv_toast::current(), nullptr);
    Tlv_toast::show("a\x01\x02\x1f" "b");  // would be markup codes if passed through
    ASSERT_NE(Tlv_toast::current(), nullptr);
    eng::Node* bg = Tlv_toast::current()->getChildByTag(1);
    ASSERT_NE(bg, nullptr);
    ASSERT_EQ(bg->getChildrenCount(), 1u);
    auto* text = dynamic_cast<RichText*>(bg->getChildren()[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->getMarkup().find("a   b"), std::string::npos) << "each control byte became a space";
    eng::headless::advance(3.2f);
    EXPECT_EQ(Tlv_toast::current(), nullptr);
}

TEST_F(Toast, TouchesReachTheScreenBelowIt) {
    static int reached = 0;
    reached = 0;
    auto* below = eng::MenuItemSprite::create(eng::Sprite::create("gui/nbtn_blue.png"), nullptr,
                                              [](eng::Ref*) { ++reached; });
    below->setPosition(VisibleRect::top().x, VisibleRect::top().y - 50);  // under the strip
    scene->addChild(eng::Menu::create({below}));
    Tlv_toast::show("notice");
    eng::headless::tap(below->convertToWorldSpace(eng::Vec2(60, 24)));
    EXPECT_EQ(reached, 1);
    EXPECT_NE(Tlv_toast::current(), nullptr);
}

TEST_F(Toast, GoesWithTheSceneThatHoldsIt) {
    Tlv_toast::show("notice");
    eng::RefPtr<Tlv_toast> watch(Tlv_toast::current());
    ASSERT_NE(watch.get(), nullptr);
    eng::Director::getInstance()->replaceScene(eng::Scene::create());
    eng::headless::stepFrames(2);
    EXPECT_EQ(Tlv_toast::current(), nullptr);
    EXPECT_EQ(watch->getReferenceCount(), 1u);  // only the watch here holds it
}

} // namespace
