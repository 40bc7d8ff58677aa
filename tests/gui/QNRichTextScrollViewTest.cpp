#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiFixture.h"
#include "MarkupBuilder.h"
#include "eng/Headless.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/RichText.h"

using gui_test::MarkupBuilder;

namespace {

// Lines of 25 points each.
std::string lines(int n) {
    std::string s = "a";
    for (int i = 1; i < n; ++i) s += "\na";
    return s;
}

class RichTextScrollView : public gui_test::GuiFixture {
protected:
    // A 200 x 100 view with its bottom-left corner at (50, 50).
    QNRichTextScrollView* show(const std::string& markup) {
        QNRichTextScrollView* v =
            QNRichTextScrollView::create(markup.data(), static_cast<int>(markup.size()), eng::Size(200, 100));
        v->setPosition(50, 50);
        scene->addChild(v);
        eng::headless::step();
        return v;
    }
};

} // namespace

TEST_F(RichTextScrollView, OpensAtTheTopAndScrollsToTheEndOnlyWhenTaller) {
    struct Case {
        const char* what;
        std::string markup;
        float top, end;
    };
    const Case cases[] = {
        {"a short text stays at the top", "abc", 75, 75},
        {"a text of three view heights ends with its last line at the bottom", lines(12), -200, 0},
        {"a text exactly as tall as the view", lines(4), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QNRichTextScrollView* v = show(c.markup);
        EXPECT_EQ(v->getRichText()->getWidth(), 200);
        EXPECT_EQ(v->getContentOffset(), eng::Vec2(0, c.top));
        v->scrollToEnd();
        EXPECT_EQ(v->getContentOffset(), eng::Vec2(0, c.end));
        v->removeFromParent();
    }
}

TEST_F(RichTextScrollView, NewTextIsShownFromItsTop) {
    QNRichTextScrollView* v = show(lines(12));
    v->scrollToEnd();
    std::string other = lines(6);
    v->setText(other.data(), static_cast<int>(other.size()));
    EXPECT_EQ(v->getContentOffset(), eng::Vec2(0, 100 - 150));
}

TEST_F(RichTextScrollView, InvisibleViewTakesNoTouches) {
    QNRichTextScrollView* v = show(lines(12));
    v->setVisible(false);
    eng::headless::drag({100, 60}, {100, 140});
    EXPECT_EQ(v->getContentOffset(), eng::Vec2(0, -200));
    v->setVisible(true);
    eng::headless::drag({100, 60}, {100, 140});
    EXPECT_NE(v->getContentOffset(), eng::Vec2(0, -200));
}

TEST_F(RichTextScrollView, LinksAreTouchableOnlyWhereTheViewShowsThem) {
    // A link on the first line and one on the last of a text of three view heights.
    std::string m = MarkupBuilder().linkBegin("TOP").text("aa").linkEnd().text("\n" + lines(10) + "\n")
                        .linkBegin("END").text("bb").linkEnd().str();
    QNRichTextScrollView* v = show(m);
    // At the top: the first line is on screen at y 125..150, the last is scrolled out below.
    eng::headless::tap({55, 140});
    eng::headless::tap({55, 40});
    eng::headless::tap({55, 60});
    EXPECT_EQ(scripts, std::vector<std::string>{"TOP"});
    scripts.clear();
    v->scrollToEnd();
    eng::headless::tap({55, 60});   // the last line, now at the bottom of the view
    eng::headless::tap({55, 140});  // where the first line was: now another line
    EXPECT_EQ(scripts, std::vector<std::string>{"END"});
}
