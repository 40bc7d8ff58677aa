/*
 * Drives QNButton through the headless engine with simulated touches and stepped frames, then
 * reads back its scale, images, children, log lines and draw records. The fixture registers
 * pictures of known sizes and runs a scene. Its onStage helper puts a button into a new menu and
 * records the event codes it reports, where 1 is a press and 32 a release, while plainButton
 * counts clicks by a separate function. Tests that need touches go through onStage; those about
 * images, captions or tints mostly inspect a button that was never placed. Table-driven tests that
 * stage a new button per case empty the scene after it, because the next button stands at the same
 * point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Renderer.h"
#include "eng/Scale9Sprite.h"
#include "eng/ScaleTo.h"
#include "eng/Scene.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TextureCache.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/RichText.h"
#include "support/SceneFixtures.h"

namespace {

// A 100 by 40 button centred here covers x 150 to 250 and y 80 to 120, so kOn plus (10, 5) is
// still on it while kOff is well outside.
const eng::Vec2 kOn(200, 100);    // the centre of the button
const eng::Vec2 kOff(600, 400);   // far from it

class QNButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::TextureCache* textures = eng::TextureCache::getInstance();
        textures->registerImage("gui/btn.png", 100, 40);
        textures->registerImage("gui/btn_down.png", 100, 40);
        // Both sides are odd, so half of them is (50.5, 20.5). Tests that expect (50, 20) use this
        // picture to tell truncation from rounding or an exact half.
        textures->registerImage("gui/odd.png", 101, 41);
        textures->registerImage("gui/mark.png", 20, 20);
        textures->registerImage("gui/mark2.png", 24, 24);
        scene_ = fixtures::runScene();
        eng::headless::step(0);  // the scene is on stage from here on
    }

    // A button in a menu on stage, its centre at kOn, reporting into events_ and clicks_.
    QNButton* onStage(QNButton* button) {
        // The position is in the menu's space, while the tests touch at kOn on the screen, so the
        // two agree only as long as the menu and the scene add no offset of their own.
        button->setPosition(kOn);
        // This callback is separate from the click function handed to create, so a plainButton
        // feeds both records: a tap adds 1 and 32 to events_ and one to clicks_. A later
        // setCallback in a test takes the place of this one.
        button->setCallback([this](QNButton* sender, int event) {
            EXPECT_NE(sender, nullptr);
            events_.push_back(event);
        });
        menu_ = eng::Menu::create({button});
        scene_->addChild(menu_);
        return button;
    }
    // Gives the button an empty caption and a pressed image of its own, which makes three
    // children: two images and the caption. Child counts in later tests build on that.
    QNButton* plainButton() {
        return QNButton::create("gui/btn.png", "", [this](eng::Ref*) { ++clicks_; }, "gui/btn_down.png");
    }

    eng::Scene* scene_ = nullptr;
    // Overwritten by each onStage call, so it refers to the menu of the latest button.
    eng::Menu* menu_ = nullptr;
    std::vector<int> events_;
    int clicks_ = 0;
};

TEST_F(QNButtonTest, TouchGesturesReportPressAndReleaseAndClickOnlyWhenEndingOnIt) {
    using eng::headless::touchBegan;
    using eng::headless::touchCancelled;
    using eng::headless::touchEnded;
    using eng::headless::touchMoved;
    // A case runs before on the staged button, then gesture, and compares the whole event list, so
    // an extra, missing or misplaced report fails as well as a wrong click count.
    struct Case {
        const char* name;
        std::function<void(QNButton*, eng::Menu*, eng::Scene*)> before;
        std::function<void()> gesture;
        std::vector<int> events;
        int clicks;
    };
    auto nothing = [](QNButton*, eng::Menu*, eng::Scene*) {};
    const std::vector<Case> cases = {
        {"tap", nothing, [] { eng::headless::tap(kOn); }, {1, 32}, 1},
        {"drag off and release there", nothing,
         [] {
             // The release is reported when the touch leaves the button, not when it ends, so the
             // end at kOff adds neither an event nor a click.
             touchBegan(0, kOn);
             touchMoved(0, kOff);
             touchEnded(0, kOff);
         },
         {1, 32}, 0},
        {"drag off and back, release on it", nothing,
         [] {
             // Leaving reports 32 and coming back reports 1 again, which gives 1, 32, 1, 32. The
             // click depends on where the touch ends, so there is one click despite two presses.
             touchBegan(0, kOn);
             touchMoved(0, kOff);
             touchMoved(0, kOn);
             touchEnded(0, kOn);
         },
         {1, 32, 1, 32}, 1},
        {"moving on it", nothing,
         [] {
             // A move that stays on the button reports nothing, so the list holds just the press
             // and the release.
             touchBegan(0, kOn);
             touchMoved(0, kOn + eng::Vec2(10, 5));
             touchEnded(0, kOn);
         },
         {1, 32}, 1},
        {"cancelled", nothing,
         [] {
             // A cancelled touch still closes the press with its release, but does not count as a
             // click even though it was on the button.
             touchBegan(0, kOn);
             touchCancelled(0, kOn);
         },
         {1, 32}, 0},
        {"began off it", nothing, [] { eng::headless::tap(kOff); }, {}, 0},
        {"disabled", [](QNButton* b, eng::Menu*, eng::Scene*) { b->setEnabled(false); },
         [] { eng::headless::tap(kOn); }, {}, 0},
        {"hidden", [](QNButton* b, eng::Menu*, eng::Scene*) { b->setVisible(false); },
         [] { eng::headless::tap(kOn); }, {}, 0},
        {"an ancestor hidden",
         [](QNButton*, eng::Menu* m, eng::Scene* s) {
             eng::Node* holder = eng::Node::create();
             // Leaving the scene drops the scene's reference to the menu. The retain holds it
             // until holder has taken it as a child, and the release then gives that extra
             // reference back.
             m->retain();
             m->removeFromParent();
             holder->addChild(m);
             m->release();
             s->addChild(holder);
             holder->setVisible(false);
         },
         [] { eng::headless::tap(kOn); }, {}, 0},
        {"off stage", [](QNButton*, eng::Menu* m, eng::Scene*) { m->removeFromParentAndCleanup(false); },
         [] { eng::headless::tap(kOn); }, {}, 0},
    };
    for (const Case& c : cases) {
        events_.clear();
        clicks_ = 0;
        QNButton* button = onStage(plainButton());
        // The off-stage case takes the menu out of the scene, which may hold its last reference.
        // This one keeps the menu and its button alive while the gesture runs and the results are
        // checked.
        eng::RefPtr<eng::Menu> menu(menu_);
        c.before(button, menu_, scene_);
        c.gesture();
        EXPECT_EQ(events_, c.events) << c.name;
        EXPECT_EQ(clicks_, c.clicks) << c.name;
        // The next case puts its button at the same kOn, so the old one has to go or it could take
        // the touch instead.
        scene_->removeAllChildren();
    }
}

TEST_F(QNButtonTest, PressSpringsToOnePointOneOfTheBaseAndReleaseSpringsBack) {
    for (float base : {1.0f, 0.8f, 1.5f}) {
        QNButton* button = onStage(plainButton());
        button->setScale(base);
        // The product is formed in double and rounded once, since the checks below compare
        // exactly. Multiplying by 1.1f in float could land a bit away. For a base of 0.8 this
        // gives about 0.88.
        const float pressed = float(double(base) * 1.1);
        eng::headless::touchBegan(0, kOn);
        float highest = 0;
        // Forty frames at 1/60 s are about 0.67 s, longer than the 0.5 s spring, so the loop
        // catches the overshoot on the way and still ends with the button at rest on its pressed
        // scale.
        for (int i = 0; i < 40; ++i) {
            eng::headless::step();
            highest = std::max(highest, button->getScaleX());
        }
        EXPECT_EQ(button->getScaleX(), pressed) << base;
        EXPECT_EQ(button->getScaleY(), pressed) << base;
        EXPECT_GT(highest, pressed) << "the elastic ease overshoots, base " << base;
        eng::headless::touchEnded(0, kOn);
        eng::headless::advance(0.6f);
        EXPECT_EQ(button->getScaleX(), base);
        EXPECT_EQ(button->getBaseScale(), base) << "the spring never moves the scale at rest";
        scene_->removeAllChildren();
    }
}

// The release comes three frames, or 0.05 s, into the press spring. It has to replace that spring:
// two running at once would both write the scale, and the end value would depend on which one
// finished last.
TEST_F(QNButtonTest, QuickTapRunsOneSpringAtATime) {
    QNButton* button = onStage(plainButton());
    eng::headless::touchBegan(0, kOn);
    eng::headless::stepFrames(3);
    eng::headless::touchEnded(0, kOn);
    EXPECT_EQ(button->getNumberOfRunningActions(), 1u);
    EXPECT_NE(button->getActionByTag(QNButton::kSpringActionTag), nullptr);
    eng::headless::advance(0.6f);
    EXPECT_EQ(button->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(button->getScaleX(), 1.0f);
}

TEST_F(QNButtonTest, DisabledButtonNeitherSpringsNorReports) {
    QNButton* button = onStage(plainButton());
    button->setEnabled(false);
    // Calls the button directly instead of touching it, so the menu cannot be what filters the
    // press. The button itself has to refuse while disabled.
    button->selected();
    button->unselected();
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(button->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(button->isSelected());
}

TEST_F(QNButtonTest, PressEndedByDisablingStillSpringsBackAndReportsTheRelease) {
    // The two cases end the press differently. In the first the button is disabled and a touch end
    // follows; in the second no touch end is sent, so disabling the menu must release the button
    // by itself.
    struct Case {
        const char* name;
        std::function<void(QNButton*, eng::Menu*)> disable;
    };
    const std::vector<Case> cases = {
        {"the button disabled, then the touch ends", [](QNButton* b, eng::Menu*) {
             b->setEnabled(false);
             eng::headless::touchEnded(0, kOn);
         }},
        {"its menu disabled", [](QNButton*, eng::Menu* m) { m->setEnabled(false); }},
    };
    for (const Case& c : cases) {
        events_.clear();
        QNButton* button = onStage(plainButton());
        button->setScale(0.8f);
        eng::headless::touchBegan(0, kOn);
        // Five frames are about 0.08 s of the 0.5 s spring, so the disabling hits a button in
        // mid-movement. The 0.6 s afterwards leaves time for a full spring back to 0.8.
        eng::headless::stepFrames(5);
        c.disable(button, menu_);
        eng::headless::advance(0.6f);
        EXPECT_EQ(events_, (std::vector<int>{1, 32})) << c.name << ": a reported press is followed by its release";
        EXPECT_EQ(button->getScaleX(), 0.8f) << c.name;
        EXPECT_TRUE(button->getNormalImage()->isVisible()) << c.name;
        EXPECT_EQ(clicks_, 0) << c.name;
        scene_->removeAllChildren();
    }
}

TEST_F(QNButtonTest, PressedImageShowsWhilePressed) {
    QNButton* button = onStage(plainButton());
    // With a single shared node the visibility checks below would contradict each other, so the
    // test stops here if the pressed image is not a separate one.
    ASSERT_NE(button->getSelectedImage(), button->getNormalImage());
    eng::headless::touchBegan(0, kOn);
    EXPECT_TRUE(button->getSelectedImage()->isVisible());
    EXPECT_FALSE(button->getNormalImage()->isVisible());
    eng::headless::touchEnded(0, kOn);
    EXPECT_TRUE(button->getNormalImage()->isVisible());
    EXPECT_FALSE(button->getSelectedImage()->isVisible());

    // Without a pressed image one node serves the normal, selected and disabled states, so code
    // that hides one state's image must allow for it being the image of another.
    QNButton* single = QNButton::create("gui/btn.png", nullptr);
    EXPECT_EQ(single->getSelectedImage(), single->getNormalImage()) << "without a pressed image";
    EXPECT_EQ(single->getDisabledImage(), single->getNormalImage());
}

TEST_F(QNButtonTest, CallbacksMayRemoveTheButton) {
    QNButton* button = onStage(plainButton());
    button->setCallback([](QNButton* sender, int event) {
        // The button leaves its menu while its own release report is still running, and the menu
        // may hold the last reference to it. The touch handling must therefore survive losing the
        // button in the middle of a tap.
        if (event == QNButton::kEventReleased) sender->removeFromParent();
    });
    eng::headless::tap(kOn);
    // Two more frames let leftover work, such as the spring started by the tap, run into the
    // removed button if something still pointed at it.
    eng::headless::stepFrames(2);
    EXPECT_EQ(menu_->getChildrenCount(), 0u);
}

TEST_F(QNButtonTest, ImagesComeFromFramesThenFiles) {
    eng::SpriteFrame* frame = eng::SpriteFrame::create(eng::TextureCache::getInstance()->addImage("gui/mark.png"));
    eng::SpriteFrameCache::getInstance()->addSpriteFrame(frame, "mark_frame");
    QNButton* fromFrame = QNButton::create("mark_frame", nullptr);
    // Comparing pointers shows that the cached frame itself is used, not a new frame made from the
    // same texture.
    EXPECT_EQ(static_cast<eng::Sprite*>(fromFrame->getNormalImage())->getSpriteFrame(), frame);
    QNButton* fromFile = QNButton::create("gui/btn.png", nullptr);
    EXPECT_EQ(fromFile->getContentSize(), eng::Size(100, 40));

    eng::LogCapture log;
    // Both image names are unknown. The button is still created, with a size of zero, and the
    // missing name is written to the log.
    QNButton* missing = QNButton::create("gui/none.png", "", [](eng::Ref*) {}, "gui/none_down.png");
    ASSERT_NE(missing, nullptr) << "a bad name must not take its window down";
    EXPECT_EQ(missing->getContentSize(), eng::Size(0, 0));
    EXPECT_TRUE(log.contains("QNButton: no image 'gui/none.png'"));
}

TEST_F(QNButtonTest, HostileImageNamesAreMissingPicturesEvenWhereAFileWouldAnswer) {
    // The names include parent steps, a leading slash, a backslash, a control byte and one of 300
    // characters. The explicit length of 13 keeps the NUL and the x after the 11 characters of
    // gui/btn.png, which a plain C string would cut off.
    const std::string names[] = {
        "../gui/btn.png", "gui/../../btn.png", "/gui/btn.png", "gui\\btn.png", std::string("gui/btn.png\0x", 13),
        "gui/\x01btn.png", std::string(300, 'a'), "",
    };
    eng::TextureCache* textures = eng::TextureCache::getInstance();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A picture is put under the hostile name in the texture cache and in the frame cache. The
        // zero sizes below therefore show that the name itself was refused, not merely that
        // nothing was found for it.
        textures->registerImage(name, 100, 40);
        eng::SpriteFrameCache::getInstance()->addSpriteFrame(
            eng::SpriteFrame::create(textures->addImage("gui/btn.png")), name);
        // Made anew for each name and after the registrations, so the count below covers just this
        // name's button calls.
        eng::LogCapture log;
        std::vector<QNButton*> made = {
            QNButton::create(name, "", [](eng::Ref*) {}, name.c_str()),
            QNButton::createWithScale9(name, "", eng::Size(0, 0), [](eng::Ref*) {}, name.c_str()),
        };
        for (QNButton* b : made) {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->getContentSize(), eng::Size(0, 0));
        }
        QNButton* b = made[0];
        b->setImage(name);
        b->setTopImg(name);
        b->setBottomImg(name);
        EXPECT_EQ(b->getNormalImage()->getContentSize(), eng::Size(0, 0));
        EXPECT_EQ(b->getTopImage()->getContentSize(), eng::Size(0, 0));
        EXPECT_EQ(b->getBottomImage()->getContentSize(), eng::Size(0, 0));
        // A pressed image is a C string: a NUL ends its name before the hostile bytes.
        size_t refused = name.find('\0') == std::string::npos ? 7 : 5;
        // Seven refusals come from two names in create, two in createWithScale9 and one each in
        // setImage, setTopImg and setBottomImg. With an embedded NUL the two pressed names shrink
        // to the valid gui/btn.png, which leaves five.
        EXPECT_EQ(log.count("QNButton: image name of"), refused);
        EXPECT_FALSE(log.contains("no image")) << "a refused name is never echoed";
    }
}

TEST_F(QNButtonTest, NineSliceButtonTakesItsSize) {
    QNButton* button =
        QNButton::createWithScale9("gui/btn.png", "", eng::Size(240, 60), [](eng::Ref*) {}, "gui/btn_down.png");
    ASSERT_NE(button, nullptr);
    // The size passed in wins over the 100 by 40 of the picture, for the button and for its
    // stretched images.
    EXPECT_EQ(button->getContentSize(), eng::Size(240, 60));
    auto* pressed = dynamic_cast<eng::Scale9Sprite*>(button->getSelectedImage());
    ASSERT_NE(pressed, nullptr);
    EXPECT_EQ(pressed->getContentSize(), eng::Size(240, 60));

    // Replacing the nine-slice image also replaces the separate pressed one, so both states share
    // a node afterwards. The 20 by 20 picture is stretched to the button's 240 by 60.
    button->setScale9Image("gui/mark.png");
    EXPECT_EQ(button->getNormalImage(), button->getSelectedImage());
    EXPECT_EQ(button->getNormalImage()->getContentSize(), eng::Size(240, 60)) << "keeps the button's size";
}

TEST_F(QNButtonTest, TintedButtonDrawsEveryImageInTheColourOnce) {
    struct Case {
        const char* name;
        QNButton* button;
    };
    const std::vector<Case> cases = {
        {"plain images", QNButton::create("gui/btn.png", "", [](eng::Ref*) {}, "gui/btn_down.png")},
        {"nine-slice images",
         QNButton::createWithScale9("gui/btn.png", "", eng::Size(240, 60), [](eng::Ref*) {}, "gui/btn_down.png")},
    };
    // A middle grey exposes a tint applied twice, once by the image and once inherited from the
    // button: 128 x 128 / 255 is about 64. White or black would look the same either way.
    const eng::Color3B grey(128, 128, 128);
    for (const Case& c : cases) {
        c.button->setColor(grey);
        EXPECT_EQ(c.button->getColor(), grey) << c.name;
        for (eng::Node* image : {c.button->getNormalImage(), c.button->getSelectedImage()})
            EXPECT_EQ(image->getDisplayedColor(), grey) << c.name;
    }
}

TEST_F(QNButtonTest, TopAndBottomImagesSitAtTheTruncatedCentre) {
    QNButton* button = QNButton::create("gui/odd.png", nullptr);
    button->setTopImg("gui/mark.png");
    button->setTopImg("gui/mark.png");
    button->setBottomImgVisible(false);  // none yet: nothing happens
    button->setBottomImg("gui/mark.png");
    int tops = 0;
    // A match adds 1 to the sum. An older top image would not equal getTopImage and so would not
    // be counted here; the child count of 4 below is what shows that it is gone.
    for (eng::Node* child : button->getChildren()) tops += child == button->getTopImage();
    EXPECT_EQ(tops, 1);
    EXPECT_EQ(button->getChildrenCount(), 4u) << "the image, the empty caption, one top image, one bottom image";
    EXPECT_EQ(button->getTopImage()->getPosition(), eng::Vec2(50, 20));
    EXPECT_EQ(button->getTopImage()->getLocalZOrder(), QNButton::kTopImageZ);
    EXPECT_EQ(button->getBottomImage()->getLocalZOrder(), QNButton::kBottomImageZ);
    button->setBottomImgVisible(false);
    EXPECT_FALSE(button->getBottomImage()->isVisible());
}

TEST_F(QNButtonTest, CaptionIsARichTextOfTheMarkupCentredOnTheButton) {
    QNButton* plain = QNButton::create("gui/btn.png", nullptr);
    ASSERT_NE(plain->getCaption(), nullptr);
    EXPECT_EQ(plain->getCaption()->getContentSize(), eng::Size(0, 25)) << "an empty caption is one empty line";

    // The length of 7 counts three letters, the NUL and three more letters. Reading up to the NUL
    // would keep just abc.
    QNButton* button = QNButton::create("gui/odd.png", "abc\0def", 7, nullptr, nullptr);
    RichText* caption = button->getCaption();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getMarkup(), std::string("abc\0def", 7)) << "the length given, NULs included";
    EXPECT_EQ(caption->getPosition(), eng::Vec2(50, 20));
    EXPECT_EQ(caption->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    EXPECT_EQ(caption->getLocalZOrder(), QNButton::kCaptionZ);

    // The existing caption takes the new markup in place, so the pointer obtained above stays
    // valid and its position, anchor and layer carry over.
    button->setText("xy");
    EXPECT_EQ(caption->getMarkup(), "xy") << "a negative length reads up to the NUL";
    EXPECT_EQ(button->getCaption(), caption);
    EXPECT_EQ(caption->getPosition(), eng::Vec2(50, 20)) << "a new layout keeps the place";
    // A null text is ignored rather than treated as an empty caption, so the earlier markup stays.
    button->setText(nullptr);
    EXPECT_EQ(caption->getMarkup(), "xy");
    button->setTextColor(eng::Color3B(1, 2, 3));
    EXPECT_EQ(caption->getColor(), eng::Color3B(1, 2, 3));

    QNButton* bare = QNButton::create("gui/btn.png", nullptr, -1, nullptr, nullptr);
    EXPECT_EQ(bare->getCaption(), nullptr) << "a null markup makes no caption";
    // None of these calls makes a caption afterwards. The single child counted below is the
    // button's image.
    bare->setText("ignored");
    bare->setText("ignored", FontStyle::BUTTON);
    bare->setTextColor(eng::Color3B(1, 2, 3));
    EXPECT_EQ(bare->getChildrenCount(), 1u);
}

TEST_F(QNButtonTest, PlainTextIsWrappedInTheStylesMarkup) {
    // Builds the expected markup with the same RichText function, so this test checks that text
    // and style reach the caption, not how the markup is encoded. The returned buffer belongs to
    // the caller: it is copied by its reported length and then freed.
    auto wrapped = [](const char* text, const FontStyle& style) {
        int length = 0;
        char* markup = RichText::wrapFontStyle(text, int(std::strlen(text)), style, &length);
        std::string out(markup, size_t(length));
        std::free(markup);
        return out;
    };
    QNButton* button = QNButton::create("gui/btn.png", "确定", FontStyle::BUTTON, nullptr);
    ASSERT_NE(button->getCaption(), nullptr);
    EXPECT_EQ(button->getCaption()->getMarkup(), wrapped("确定", FontStyle::BUTTON));
    button->setText("取消", FontStyle::TITLE);
    EXPECT_EQ(button->getCaption()->getMarkup(), wrapped("取消", FontStyle::TITLE));

    QNButton* nine = QNButton::createWithScale9("gui/btn.png", "好", FontStyle::BUTTON, eng::Size(120, 50), nullptr);
    ASSERT_NE(nine->getCaption(), nullptr);
    EXPECT_EQ(nine->getCaption()->getMarkup(), wrapped("好", FontStyle::BUTTON));
    // Half of the 120 by 50 given to the button. Centring on the 100 by 40 picture would give (50,
    // 20).
    EXPECT_EQ(nine->getCaption()->getPosition(), eng::Vec2(60, 25));
}

TEST_F(QNButtonTest, MenuActionRunsOnTheNormalImage) {
    QNButton* button = onStage(plainButton());
    // The action is aimed at the image, not the button, so it does not disturb the scale the press
    // spring works on: the image ends at 2 while the button stays at 1.
    button->runMenuAction(eng::ScaleTo::create(0.1f, 2.0f));
    eng::headless::advance(0.2f);
    EXPECT_EQ(button->getNormalImage()->getScaleX(), 2.0f);
    EXPECT_EQ(button->getScaleX(), 1.0f);
}

TEST_F(QNButtonTest, SpringTakesHalfASecondAndEndsOnItsScale) {
    // At 1/60 s a frame the 0.5 s spring ends in its 30th pass, exactly on its end scale;
    // one pass earlier the elastic curve still lies short of it.
    struct Case {
        const char* name;
        std::function<void()> start;
        float end;
    };
    // The order matters. One button goes through both cases, and the release starts from the
    // pressed scale and the held touch that the first case leaves behind.
    const std::vector<Case> cases = {
        {"press", [] { eng::headless::touchBegan(0, kOn); }, 1.1f},
        {"release", [] { eng::headless::touchEnded(0, kOn); }, 1.0f},
    };
    QNButton* button = onStage(plainButton());
    for (const Case& c : cases) {
        c.start();
        eng::headless::stepFrames(29);
        EXPECT_NE(button->getActionByTag(QNButton::kSpringActionTag), nullptr) << c.name;
        EXPECT_NE(button->getScaleX(), c.end) << c.name;
        eng::headless::step();
        EXPECT_EQ(button->getActionByTag(QNButton::kSpringActionTag), nullptr) << c.name;
        EXPECT_EQ(button->getScaleX(), c.end) << c.name;
        EXPECT_EQ(button->getScaleY(), c.end) << c.name;
    }
}

TEST_F(QNButtonTest, BottomImageIsDrawnBehindTheButtonAndTopImageAndCaptionOverIt) {
    eng::FileUtils::getInstance()->setSearchPaths({VELMORA_FIXTURES "/gui/"});  // the caption's font
    QNButton* button = onStage(QNButton::create("gui/btn.png", "ok", [](eng::Ref*) {}, nullptr));
    button->setTopImg("gui/mark.png");
    button->setBottomImg("gui/mark2.png");
    // These literals pin the values of the layer constants, which other tests use by name and so
    // would not notice changing.
    EXPECT_EQ(button->getBottomImage()->getLocalZOrder(), -1);
    EXPECT_EQ(button->getTopImage()->getLocalZOrder(), 1);
    EXPECT_EQ(button->getCaption()->getLocalZOrder(), 2);
    // A frame has to be drawn before the records hold this button's pictures.
    eng::headless::step();
    const auto& records = eng::Director::getInstance()->getRenderer().records();
    // Gives the index of the first matching record, which stands for its place in the drawing
    // order, or -1 if nothing matches. The checks for 0 or more must come first, since a missing
    // picture at -1 would otherwise pass as drawn earliest.
    auto place = [&records](const std::function<bool(const eng::DrawRecord&)>& is) {
        for (size_t i = 0; i < records.size(); ++i)
            if (is(records[i])) return static_cast<long>(i);
        return -1L;
    };
    auto quadOf = [](const char* name) {
        // Matching the end of the name ignores whatever path stands before it. The gui/ part and
        // the full file name keep mark.png and mark2.png apart.
        return [name](const eng::DrawRecord& d) { return d.kind == eng::DrawRecord::Kind::Quad && d.what.ends_with(name); };
    };
    const long bottom = place(quadOf("gui/mark2.png")), image = place(quadOf("gui/btn.png")),
               top = place(quadOf("gui/mark.png")),
               caption = place([](const eng::DrawRecord& d) { return d.kind == eng::DrawRecord::Kind::Text; });
    ASSERT_GE(bottom, 0);
    ASSERT_GE(image, 0);
    ASSERT_GE(top, 0);
    ASSERT_GE(caption, 0);
    EXPECT_LT(bottom, image);
    EXPECT_LT(image, top);
    EXPECT_LT(top, caption);
}

TEST_F(QNButtonTest, ANewImageReplacesTheOldOneInEveryRole) {
    using Set = void (QNButton::*)(const std::string&);
    struct Case {
        const char* name;
        Set set;
        // A plain button starts with three children: two images and the caption. One top or bottom
        // picture makes four, and setting it again must leave four. setImage puts one shared image
        // in place of both, which leaves two.
        size_t children;  // the images, the empty caption, what was set
    };
    const std::vector<Case> cases = {
        {"top image set twice", &QNButton::setTopImg, 4},
        {"bottom image set twice", &QNButton::setBottomImg, 4},
        {"the image of every state", &QNButton::setImage, 2},
    };
    for (const Case& c : cases) {
        QNButton* button = onStage(plainButton());
        (button->*c.set)("gui/mark.png");
        (button->*c.set)("gui/mark2.png");
        EXPECT_EQ(button->getChildrenCount(), c.children) << c.name;
        // Pressed: whatever shows is the new picture and never the old one.
        eng::headless::touchBegan(0, kOn);
        // Draws a frame with the touch still held, so the pressed state's picture is the one
        // looked up in the renderer.
        eng::headless::step();
        const eng::Renderer& r = eng::Director::getInstance()->getRenderer();
        EXPECT_NE(r.findByTexture("gui/mark2.png"), nullptr) << c.name;
        EXPECT_EQ(r.findByTexture("gui/mark.png"), nullptr) << c.name;
        // Ends the touch before the button goes, so the next case can begin its own with the same
        // touch id.
        eng::headless::touchEnded(0, kOn);
        scene_->removeAllChildren();
    }
    // This button had a pressed image of its own. After setImage the three states share one node,
    // and the nine-slice button below must behave the same way.
    QNButton* button = plainButton();
    button->setImage("gui/mark.png");
    EXPECT_EQ(button->getSelectedImage(), button->getNormalImage());
    EXPECT_EQ(button->getDisabledImage(), button->getNormalImage());
    QNButton* nine = QNButton::createWithScale9("gui/btn.png", "", eng::Size(240, 60), nullptr, "gui/btn_down.png");
    nine->setScale9Image("gui/mark.png");
    EXPECT_EQ(nine->getSelectedImage(), nine->getNormalImage());
    EXPECT_EQ(nine->getDisabledImage(), nine->getNormalImage());
}

} // namespace
