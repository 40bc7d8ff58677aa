// Where the message box, the toast and the wait box sit, as fractions of the visible area.
// Every expected number is worked out by hand from the layout rules for each visible size;
// none is read back from the window that is being checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_toast.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "TlvWindowTestSupport.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Label.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sprite.h"
#include "eng/View.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/RichText.h"

using namespace tlvtest;

namespace {

// A visible rectangle of exactly w x h (the width is the one held fixed).
void visible(float w, float h) {
    eng::View* v = eng::Director::getInstance()->getView();
    v->setFrameSize(w, h);
    v->setDesignResolutionSize(w, h, eng::View::Policy::FixedWidth);
    VisibleRect::reset();
}

struct Screen {
    const char* name;
    float w, h;
};

class TransientWindowGeometry : public WindowTest {
protected:
    void TearDown() override {
        Tlv_msgbox::closeMsgBox();
        Tlv_waitMsgbox::closeWaitMsgBox();
        eng::Director::getInstance()->getView()->setDesignResolutionSize(960, 540, eng::View::Policy::FixedWidth);
        WindowTest::TearDown();
    }
};

// ---- message box ------------------------------------------------------------------------

// Frame: centre - (w/6, h/6), size (w/3, h/3), integer divisions. Buttons at frame.x + 10,
// frame.x + width - 10, frame.x + width / 2 and frame.y + 10; the text area 10 in and 50 up,
// 20 narrower and 60 lower than the frame.
struct BoxCase {
    Screen screen;
    float x, y, width, height;      // frame
    float xLeft, xRight, xMiddle, yButton;
    float textX, textY, textW, textH;
};

const BoxCase kBoxCases[] = {
    // 960 x 540: centre (480, 270), 960/6 = 160, 540/6 = 90, 960/3 = 320, 540/3 = 180.
    {{"960x540", 960, 540}, 320, 180, 320, 180, 330, 630, 480, 190, 330, 230, 300, 120},
    // 1280 x 800: centre (640, 400), 1280/6 = 213, 800/6 = 133, 1280/3 = 426, 800/3 = 266.
    {{"1280x800", 1280, 800}, 427, 267, 426, 266, 437, 843, 640, 277, 437, 317, 406, 206},
};

TEST_F(TransientWindowGeometry, MessageBoxFrameButtonsAndTextAreFractionsOfTheVisibleArea) {
    for (const BoxCase& c : kBoxCases) {
        SCOPED_TRACE(c.screen.name);
        visible(c.screen.w, c.screen.h);

        run(item(6, boxValue("OK", "NO", "text")));
        ASSERT_NE(Tlv_msgbox::curMsgbox, nullptr);
        EXPECT_EQ(Tlv_msgbox::curMsgbox->getLocalZOrder(), 0);
        settle();
        std::vector<eng::Scale9Sprite*> frames = slicesOf(Tlv_msgbox::curMsgbox, "gui/frame_9.png");
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(placed(frames[0]), eng::Rect(c.x, c.y, c.width, c.height));
        EXPECT_EQ(frames[0]->getAnchorPoint(), eng::Vec2(0, 0));
        EXPECT_EQ(frames[0]->getOpacity(), 200);

        auto* ok = dynamic_cast<QNButton*>(boxNode("ok"));
        auto* cancel = dynamic_cast<QNButton*>(boxNode("cancel"));
        ASSERT_NE(ok, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(ok->getPosition(), eng::Vec2(c.xLeft, c.yButton));
        EXPECT_EQ(cancel->getPosition(), eng::Vec2(c.xRight, c.yButton));

        auto* text = dynamic_cast<QNRichTextScrollView*>(boxNode("text"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getAnchorPoint(), eng::Vec2(0, 0));
        EXPECT_EQ(text->getPosition(), eng::Vec2(c.textX, c.textY));
        EXPECT_EQ(text->getContentSize(), eng::Size(c.textW, c.textH));

        for (const char* only : {"ok", "cancel"}) {
            SCOPED_TRACE(only);
            bool isOk = std::string(only) == "ok";
            run(item(6, boxValue(isOk ? "OK" : "", isOk ? "" : "NO", "t")));
            eng::Node* single = boxNode(only);
            ASSERT_NE(single, nullptr);
            EXPECT_EQ(single->getAnchorPoint(), eng::Vec2(0.5f, 0));
            EXPECT_EQ(single->getPosition(), eng::Vec2(c.xMiddle, c.yButton));
        }
        Tlv_msgbox::closeMsgBox();
    }
}

// Pop-in: 0.2, then to 1.1 over 0.15 s, then to 1.0 over 0.15 s. Sampled frame by frame, the
// peak and the rest may fall a frame late, not more.
void expectPopIn(eng::Node* window) {
    const float frame = eng::headless::kFrame;
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->getScale(), 0.2f) << "before the first frame";

    float t = 0, peak = 0, peakAt = 0, restAt = -1, atHalfRise = 0, atHalfFall = 0;
    while (t < 0.5f) {
        eng::headless::step(frame);
        t += frame;
        float s = window->getScale();
        if (s > peak) peak = s, peakAt = t;
        if (restAt < 0 && peakAt > 0 && t > peakAt && std::abs(s - 1.0f) < 1e-4f) restAt = t;
        if (std::abs(t - 0.075f) < frame / 2) atHalfRise = s;
        if (std::abs(t - 0.225f) < frame / 2) atHalfFall = s;
    }
    EXPECT_NEAR(peak, 1.1f, 1e-4);
    EXPECT_GE(peakAt, 0.15f - frame / 2);
    EXPECT_LE(peakAt, 0.15f + 1.5f * frame);
    EXPECT_GE(restAt, 0.30f - frame / 2);
    EXPECT_LE(restAt, 0.30f + 1.5f * frame);
    EXPECT_NEAR(window->getScale(), 1.0f, 1e-5) << "and it stays there";
    // Half way up: 0.2 + 0.9 / 2; half way down: 1.1 - 0.1 / 2 (one frame of slack).
    EXPECT_NEAR(atHalfRise, 0.65f, 0.9f / 9 + 1e-3f);
    EXPECT_NEAR(atHalfFall, 1.05f, 0.1f / 9 + 1e-3f);
}

TEST_F(TransientWindowGeometry, MessageBoxPopsInFromAFifthThroughElevenTenths) {
    Tlv_msgbox::show("pop");
    expectPopIn(Tlv_msgbox::curMsgbox);
}

// The server's text, list and NPC option windows pop in the same way.
TEST_F(TransientWindowGeometry, TextAndListWindowsPopInLikeTheMessageBox) {
    const std::string head = s32(0) + s32(0) + s32(0) + str16("OK") + str16("") + str16("") + str16("t");
    const struct {
        const char* kind;
        std::string script;
    } windows[] = {
        {"text", item(7, "\x01" + head + str32("") + str32(""))},
        {"list", item(7, "\x02" + head + str32("") + str32("") + std::string(1, '\0'))},
        {"NPC options", item(39, s32(0) + s32(0) + s32(0) + str16("hi") + str16("") + str32("") + str16("") +
                                     std::string(1, '\0'))},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.kind);
        const size_t before = scene->getChildrenCount();
        run(w.script);
        ASSERT_EQ(scene->getChildrenCount(), before + 1);
        expectPopIn(scene->getChildren().back());
    }
}

// ---- toast ------------------------------------------------------------------------------

// Strip width w/2 + 80, its top 40 below the visible top, centred; the text wraps at w/2
// and sits 4 above the strip's bottom, centred in it.
struct ToastCase {
    Screen screen;
    float stripW, stripTopX, stripTopY, wrap, textX;
};

const ToastCase kToastCases[] = {
    {{"960x540", 960, 540}, 560, 480, 500, 480, 280},
    {{"1280x800", 1280, 800}, 720, 640, 760, 640, 360},
};

TEST_F(TransientWindowGeometry, ToastIsAYellowStripBelowTheTop) {
    for (const ToastCase& c : kToastCases) {
        SCOPED_TRACE(c.screen.name);
        visible(c.screen.w, c.screen.h);
        Tlv_toast::show("notice");
        Tlv_toast* toast = Tlv_toast::current();
        ASSERT_NE(toast, nullptr);
        EXPECT_EQ(toast->getLocalZOrder(), 0);

        auto* strip = dynamic_cast<eng::Scale9Sprite*>(toast->getChildByTag(1));
        ASSERT_NE(strip, nullptr);
        EXPECT_TRUE(picture(strip).ends_with("gui/bg_info3.png")) << picture(strip);
        EXPECT_EQ(strip->getLocalZOrder(), 1);
        EXPECT_EQ(strip->getAnchorPoint(), eng::Vec2(0.5f, 1));
        EXPECT_EQ(strip->getPosition(), eng::Vec2(c.stripTopX, c.stripTopY));
        EXPECT_FLOAT_EQ(strip->getContentSize().width, c.stripW);
        EXPECT_EQ(strip->getOpacity(), 100);

        std::vector<RichText*> texts = childrenOf<RichText>(strip);
        ASSERT_EQ(texts.size(), 1u);
        RichText* text = texts[0];
        EXPECT_EQ(text->getLocalZOrder(), 1);
        EXPECT_EQ(text->getAnchorPoint(), eng::Vec2(0.5f, 0));
        EXPECT_EQ(text->getPosition(), eng::Vec2(c.textX, 4));
        EXPECT_EQ(text->getWidth(), static_cast<int>(c.wrap));
        EXPECT_FLOAT_EQ(strip->getContentSize().height, text->getContentSize().height + 8) << "4 above and below";

        std::vector<QNLableTTF*> runs = childrenOf<QNLableTTF>(text);
        ASSERT_FALSE(runs.empty());
        for (QNLableTTF* run : runs) {
            EXPECT_EQ(run->getTextColor(), eng::Color4B(255, 255, 0, 255));
            EXPECT_FLOAT_EQ(run->getTTFConfig().fontSize, 24);
            EXPECT_NE(run->getTTFConfig().fontFilePath.find("FZHei-B01S"), std::string::npos)
                << run->getTTFConfig().fontFilePath;
        }
        eng::headless::advance(3.1f);
        ASSERT_EQ(Tlv_toast::current(), nullptr);
    }
}

// ---- wait box ---------------------------------------------------------------------------

// The turning picture (64 x 64 here) in the centre; the label 30 below the picture's bottom.
struct WaitCase {
    Screen screen;
    eng::Vec2 picture, label;
};

const WaitCase kWaitCases[] = {
    {{"960x540", 960, 540}, {480, 270}, {480, 270 - 32 - 30}},
    {{"1280x800", 1280, 800}, {640, 400}, {640, 400 - 32 - 30}},
};

TEST_F(TransientWindowGeometry, WaitBoxLabelSitsThirtyBelowTheTurningPicture) {
    for (const WaitCase& c : kWaitCases) {
        SCOPED_TRACE(c.screen.name);
        visible(c.screen.w, c.screen.h);
        Tlv_waitMsgbox::show("wait", 30);
        Tlv_waitMsgbox* box = Tlv_waitMsgbox::g_waitMsgbox;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getLocalZOrder(), 0);

        std::vector<eng::Sprite*> pictures = childrenOf<eng::Sprite>(box);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0]->getContentSize(), eng::Size(64, 64)) << "the test picture";
        EXPECT_EQ(pictures[0]->getLocalZOrder(), -1);
        EXPECT_EQ(pictures[0]->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
        EXPECT_EQ(pictures[0]->getPosition(), c.picture);
        // 360 degrees every 3 s: a quarter turn after 0.75 s.
        float before = pictures[0]->getRotation();
        eng::headless::advance(0.75f);
        EXPECT_NEAR(pictures[0]->getRotation() - before, 90.0f, 360.0f / 3 / 60 + 0.01f);

        std::vector<QNLableTTF*> labels = childrenOf<QNLableTTF>(box);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0]->getString(), "wait");
        EXPECT_EQ(labels[0]->getFontName(), "FZHei-B01S");
        EXPECT_FLOAT_EQ(labels[0]->getFontSize(), 20);
        EXPECT_EQ(labels[0]->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
        EXPECT_EQ(labels[0]->getPosition(), c.label);
        Tlv_waitMsgbox::closeWaitMsgBox();
    }
}

} // namespace
