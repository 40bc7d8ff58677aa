#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Renderer.h"
#include "eng/Scene.h"
#include "gui/QNLableTTF.h"

namespace {

class LabelWithBackground : public ::testing::Test {
protected:
    void SetUp() override {
        // Set again for every test, so a test that changes the list doesn't affect the next one.
        eng::FileUtils::getInstance()->setSearchPaths({VELMORA_FIXTURES "/gui/"});
        scene = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(scene);
    }
    QNLableTTF* show(const std::string& text) {
        eng::TTFConfig config;
        config.fontFilePath = "fonts/FZHei-B01S.ttf";
        config.fontSize = 20;
        QNLableTTF* l = QNLableTTF::create(config, text);
        // With the anchor in the lower left corner, the label's position is also the first corner
        // of its background.
        l->setAnchorPoint(eng::Vec2(0, 0));
        l->setPosition(10, 20);
        scene->addChild(l);
        return l;
    }
    const eng::Renderer& drawn() {
        eng::headless::step();
        return eng::Director::getInstance()->getRenderer();
    }
    eng::Scene* scene = nullptr;
};

} // namespace

TEST_F(LabelWithBackground, FillsItsContentUnderTheTextOnEveryDraw) {
    struct Case {
        const char* what;
        eng::Color4F bg;
        eng::Color4B fill;
    };
    const Case cases[] = {
        {"the default background is filled transparent", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"a set background", {1, 0, 0, 0.8f}, {255, 0, 0, 204}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QNLableTTF* l = show("abcd");
        l->setBgColor(c.bg);
        const eng::Renderer& r = drawn();
        auto fills = r.recordsOfKind(eng::DrawRecord::Kind::Fill);
        auto texts = r.recordsOfKind(eng::DrawRecord::Kind::Text);
        ASSERT_EQ(fills.size(), 1u);
        ASSERT_EQ(texts.size(), 1u);
        // The float colour ends up in bytes: 0.8 * 255 = 204 for the alpha.
        EXPECT_EQ(fills[0]->color, c.fill);
        EXPECT_EQ(fills[0]->points.front(), eng::Vec2(10, 20));
        // Point 2 is the corner opposite the first. Four letters of 10 give the width 40, one line
        // the height 25.
        EXPECT_EQ(fills[0]->points[2], eng::Vec2(10 + 40, 20 + 25));
        EXPECT_EQ(texts[0]->worldRect, eng::Rect(10, 20, 40, 25));
        // Both pointers lead into the same record list, so the differences are places in the
        // drawing order.
        EXPECT_LT(fills[0] - &r.records()[0], texts[0] - &r.records()[0]);  // under the text
        // Each case expects exactly one fill and one text, so the label has to go before the next.
        l->removeFromParent();
    }
}

TEST_F(LabelWithBackground, EmptyTextPaintsNoBackground) {
    QNLableTTF* l = show("");
    l->setBgColor({1, 1, 1, 1});
    EXPECT_EQ(l->getContentSize(), eng::Size(0, 0));
    EXPECT_TRUE(drawn().recordsOfKind(eng::DrawRecord::Kind::Fill).empty());
}

TEST_F(LabelWithBackground, BackgroundFollowsANewText) {
    QNLableTTF* l = show("ab");
    l->setBgColor({0, 0, 1, 1});
    l->setString("abcdef\nx");
    auto fills = drawn().recordsOfKind(eng::DrawRecord::Kind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    // The longer line has six letters, 60 points, and two lines make 50: the rectangle is sized
    // from the new text, not the one at creation.
    EXPECT_EQ(fills[0]->points[2], eng::Vec2(10 + 60, 20 + 50));
}

TEST_F(LabelWithBackground, FactoriesRefuseMissingFonts) {
    eng::TTFConfig missing;
    missing.fontFilePath = "fonts/nothere.ttf";
    missing.fontSize = 20;
    EXPECT_EQ(QNLableTTF::create(missing, "a"), nullptr);
    EXPECT_EQ(QNLableTTF::createWithBMFont("fonts/nothere.fnt", "1"), nullptr);
    QNLableTTF* sys = QNLableTTF::create("ab", "Arial", 20);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->getContentSize(), eng::Size(20, 25));
    EXPECT_EQ(sys->getHorizontalAlignment(), eng::TextHAlignment::Left);
    EXPECT_EQ(sys->getVerticalAlignment(), eng::TextVAlignment::Top);
}

TEST_F(LabelWithBackground, EveryFactoryAlignsEveryLineLeft) {
    // Adds a second folder to the one from SetUp() for this test's fonts.
    eng::FileUtils::getInstance()->setSearchPaths({VELMORA_FIXTURES "/gui/", VELMORA_FIXTURES "/engine/"});
    eng::TTFConfig config;
    config.fontFilePath = "fonts/FZHei-B01S.ttf";
    config.fontSize = 20;
    struct Case {
        const char* what;
        std::function<QNLableTTF*()> make;
    };
    const Case cases[] = {
        {"system font", [] { return QNLableTTF::create("abcdef\nx", "FZHei-B01S", 20); }},
        {"TTF font", [&config] { return QNLableTTF::create(config, "abcdef\nx"); }},
        {"bitmap font", [] { return QNLableTTF::createWithBMFont("fonts/digits.fnt", "1100\n1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QNLableTTF* l = c.make();
        ASSERT_NE(l, nullptr);
        ASSERT_EQ(l->getLines().size(), 2u);
        // The lines must differ in width, or centred and right-aligned text would also start at 0
        // and the check below would prove nothing.
        EXPECT_GT(l->getLines()[0].width, l->getLines()[1].width);
        for (const auto& line : l->getLines()) EXPECT_EQ(line.x, 0) << line.text;
    }
}
