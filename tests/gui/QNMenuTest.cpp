/*
 * Checks a popup menu from its placement on screen to the callback of a touched entry. The fixture
 * registers the pictures and playerMenu() builds the seven-entry menu, tags it 100 in the scene
 * and collects chosen values. Touches are simulated, and because a choice is reported one frame
 * later, the tests step before they look at the result. The menu keeps its open instance in the
 * static _curMenu, so many tests also check that this pointer is cleared or replaced when a menu
 * goes. Row positions are counted down from the top of the frame, 40 points each.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Common/CommonModalLayer.h"
#include "GuiFixture.h"
#include "Util/VisibleRect.h"
#include "eng/EventDispatcher.h"
#include "eng/FontMetrics.h"
#include "eng/HeadlessFontMetrics.h"
#include "eng/Headless.h"
#include "eng/Renderer.h"
#include "eng/TextureCache.h"
#include "eng/TableViewCell.h"
#include "gui/QNMenu.h"

namespace {

// The map's player menu of the client: 100 x 280, seven entries.
const char* const kPlayerEntries[] = {"切磋", "邀请入队", "交易", "入帮", "查看资料", "加为好友", "观战"};

class PopupMenu : public gui_test::GuiFixture {
protected:
    // VisibleRect is reset before and after each test, so no visible area remembered from another
    // test decides where a menu is placed.
    void SetUp() override {
        GuiFixture::SetUp();
        VisibleRect::reset();
        auto* textures = eng::TextureCache::getInstance();
        textures->registerImage("gui/frame_7.png", 60, 60);
        textures->registerImage("gui/sbtn_blue.png", 100, 40);
        textures->registerImage("gui/sbtn_yellow.png", 100, 40);
    }
    void TearDown() override {
        GuiFixture::TearDown();
        VisibleRect::reset();
    }
    QNMenu* playerMenu(eng::Vec2 at, const char* normal = "gui/sbtn_blue.png", const char* hl = "gui/sbtn_blue.png") {
        // A refused menu comes back as null and is passed on. The last argument is the height of
        // one entry: seven of 40 fill the 280 exactly.
        QNMenu* m = QNMenu::create(at, eng::Size(100, 280), 40);
        if (!m) return nullptr;
        m->setItemImg(normal, hl);
        // The value handed to the callback is the entry's index, so chosen can be read as a list
        // of rows.
        for (int i = 0; i < 7; ++i) m->addItem(kPlayerEntries[i], i);
        m->setCallback([this](int v) { chosen.push_back(v); });
        scene->addChild(m, 0, 100);
        return m;
    }
    std::vector<int> chosen;
};

} // namespace

TEST_F(PopupMenu, StaysOnScreenByWholeSizes) {
    struct Case {
        const char* what;
        eng::Vec2 at;
        eng::Size size;
        eng::Vec2 placed;
    };
    // The expected places follow from a 960 x 540 screen. An edge at or beyond the limit moves the
    // menu by its full width or height, and a negative result becomes 0. For (100, 260) the top is
    // 260 + 280 = 540, which touches, so y becomes -20 and then 0. For (900, 400) both directions
    // apply: 900 - 100 = 800 and 400 - 280 = 120.
    const Case cases[] = {
        {"too far right and up: one width left, one height down", {900, 400}, {100, 280}, {800, 120}},
        {"too high: one height down", {100, 300}, {100, 280}, {100, 20}},
        {"fits", {100, 100}, {100, 280}, {100, 100}},
        {"taller than the screen ends at 0", {100, 300}, {100, 600}, {100, 0}},
        {"wider than the screen ends at 0", {500, 0}, {1200, 100}, {0, 0}},
        {"right edge touching counts as off", {860, 0}, {100, 100}, {760, 0}},
        {"top edge touching counts as off", {100, 260}, {100, 280}, {100, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QNMenu* m = QNMenu::create(c.at, c.size, 40);
        ASSERT_NE(m, nullptr);
        // Read without adding the menu to the scene or drawing a frame: the place is fixed during
        // create().
        EXPECT_EQ(m->getContainer()->getPosition(), c.placed);
        EXPECT_EQ(m->getContainer()->getContentSize(), c.size);
    }
}

TEST_F(PopupMenu, RefusesSizesThatCannotBePlaced) {
    const eng::Size sizes[] = {{0, 280}, {100, 0}, {-10, 280}, {100, -1}};
    for (eng::Size s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        EXPECT_EQ(QNMenu::create(eng::Vec2(100, 100), s, 40), nullptr);
        // A refused menu must not be left behind as the open one, or a later close() would act on
        // it.
        EXPECT_EQ(QNMenu::_curMenu, nullptr);
    }
    // An entry height of 0 is refused as well, even with a good frame size.
    EXPECT_EQ(QNMenu::create(eng::Vec2(100, 100), eng::Size(100, 100), 0), nullptr);
}

TEST_F(PopupMenu, InitFailureGivesNullAndNoOpenMenu) {
    // Makes the menu's init fail, so create() has an object to give up after it was already
    // allocated.
    eng::Node::failInitOf(typeid(QNMenu));
    EXPECT_EQ(QNMenu::create(eng::Vec2(100, 100), eng::Size(100, 280), 40), nullptr);
    EXPECT_EQ(QNMenu::_curMenu, nullptr);
    eng::headless::step();  // the pool lets the failed menu go without an over-release
    EXPECT_EQ(eng::Ref::overReleases(), 0);
    // Together with the over-release count this shows that the failed object was freed exactly
    // once.
    EXPECT_EQ(eng::Ref::liveByClass().count(typeid(QNMenu).name()), 0u);
}

TEST_F(PopupMenu, SecondMenuReplacesTheFirst) {
    QNMenu* first = playerMenu({100, 100});
    ASSERT_EQ(QNMenu::_curMenu, first);
    // Made in the same frame: the first one is still alive in the pool when the second comes.
    QNMenu* second = playerMenu({300, 100});
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(second->getParent(), scene);
    EXPECT_EQ(QNMenu::_curMenu, second);
    // close() takes the menu out of its parent and clears _curMenu at once. The memory goes later,
    // which is why the live count is read after a step.
    QNMenu::close();
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_EQ(QNMenu::_curMenu, nullptr);
    eng::headless::step();
    EXPECT_EQ(eng::Ref::liveByClass().count(typeid(QNMenu).name()), 0u);
}

TEST_F(PopupMenu, EntriesShowTheirCaptionsOverTheirPictures) {
    struct Case {
        const char* what;
        const char* normal;
        // A nine-slice picture is recorded as nine quads, so seven visible entries give 63.
        size_t pictures;  // quads of entry pictures drawn (nine patches each)
    };
    const Case cases[] = {
        {"named pictures", "gui/sbtn_blue.png", 7 * 9},
        {"empty names: captions only", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QNMenu* m = playerMenu({100, 100}, c.normal, c.normal);
        eng::headless::step();
        const eng::Renderer& r = eng::Director::getInstance()->getRenderer();
        size_t pictures = 0;
        for (const eng::DrawRecord& d : r.records())
            if (d.kind == eng::DrawRecord::Kind::Quad && d.what.ends_with("sbtn_blue.png")) ++pictures;
        EXPECT_EQ(pictures, c.pictures);  // the highlighted picture is hidden
        for (const char* e : kPlayerEntries) EXPECT_NE(r.findByText(e), nullptr) << e;
        ASSERT_EQ(m->getTable()->liveCells().size(), 7u);
        eng::TableViewCell* cell = m->getTable()->liveCells()[0];
        // The picture nodes are there for empty names too; they just draw nothing. Code that looks
        // them up by tag finds them in both cases.
        EXPECT_NE(cell->getChildByTag(QNMenu::kNormalImageTag), nullptr);
        EXPECT_FALSE(cell->getChildByTag(QNMenu::kHighlightImageTag)->isVisible());
        EXPECT_NE(cell->getChildByTag(QNMenu::kCaptionTag), nullptr);
        m->removeFromParent();
    }
}

TEST_F(PopupMenu, TouchedEntryCallsBackOneFrameLaterAndTheMenuStays) {
    // 300 + 280 passes the top at 540, so the menu drops to y 20 and ends at 300. Entry 0 takes
    // 260..300, entry 1 220..260 and entry 2 180..220.
    QNMenu* m = playerMenu({100, 300});  // placed at (100, 20); entries from the top down
    eng::headless::step();
    // Entry 2 spans y 180..220.
    eng::headless::touchBegan(0, {150, 200});
    eng::TableViewCell* cell = m->getTable()->cellAtIndex(2);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->getChildByTag(QNMenu::kHighlightImageTag)->isVisible());
    EXPECT_FALSE(cell->getChildByTag(QNMenu::kNormalImageTag)->isVisible());
    eng::headless::touchEnded(0, {150, 200});
    // The resting look returns at the end of the touch, while the callback waits for the next
    // frame. Hence chosen is still empty here.
    EXPECT_FALSE(cell->getChildByTag(QNMenu::kHighlightImageTag)->isVisible());
    EXPECT_TRUE(chosen.empty());
    eng::headless::step();
    EXPECT_EQ(chosen, std::vector<int>{2});
    // Choosing doesn't close the menu by itself; a callback that wants it gone has to remove it.
    EXPECT_EQ(m->getParent(), scene);
    EXPECT_EQ(QNMenu::_curMenu, m);
}

TEST_F(PopupMenu, CallbackMayRemoveTheMenu) {
    QNMenu* m = playerMenu({100, 300});
    // Replaces the callback from playerMenu() with one that removes the very menu calling it. The
    // menu has to survive until its own call has returned.
    m->setCallback([this](int v) {
        chosen.push_back(v);
        scene->removeChildByTag(100);
    });
    eng::headless::step();
    eng::headless::step();
    eng::headless::tap({150, 280});  // entry 0
    eng::headless::step();
    EXPECT_EQ(chosen, std::vector<int>{0});
    // Removal through the scene clears _curMenu too, without a call to close().
    EXPECT_EQ(QNMenu::_curMenu, nullptr);
    EXPECT_EQ(eng::Ref::liveByClass().count(typeid(QNMenu).name()), 0u);
}

TEST_F(PopupMenu, TouchOutsideClosesWithoutCallbackAndTheNextReachesBelow) {
    int below = 0;
    eng::Node* under = eng::Node::create();
    scene->addChild(under, -1);
    eng::TouchListener* l = eng::TouchListener::create();
    l->onTouchBegan = [&below](eng::Touch*) {
        ++below;
        // Accepts the touch, so the counter rises for each touch that gets past the menu.
        return true;
    };
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(l, under);

    // Two entries at the top of a 280-high frame at (100, 100): y 300..380.
    QNMenu* m = QNMenu::create({100, 100}, eng::Size(100, 280), 40);
    m->addItem("a", 0);
    m->addItem("b", 1);
    m->setCallback([this](int v) { chosen.push_back(v); });
    scene->addChild(m, 0, 100);
    eng::headless::step();
    // The frame spans y 100..380 but the two entries fill just the top 80 points. A touch on the
    // empty part neither chooses nor closes.
    eng::headless::tap({150, 150});  // inside the frame, below the entries: nothing
    eng::headless::step();
    EXPECT_EQ(m->getParent(), scene);
    eng::headless::tap({600, 450});
    // The touch that closes the menu is used up by it. The same point tapped again, once the menu
    // is gone, reaches the listener below.
    EXPECT_EQ(below, 0);  // swallowed
    eng::headless::step();
    EXPECT_EQ(QNMenu::_curMenu, nullptr);
    EXPECT_EQ(scene->getChildByTag(100), nullptr);
    eng::headless::tap({600, 450});
    EXPECT_EQ(below, 1);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(PopupMenu, FramePicturesAndCaptionsTakeTheirPlacesAndSizes) {
    // The captions' font measures its characters 1.5 sizes wide, any other font 1.0.
    auto metrics = std::make_unique<eng::HeadlessFontMetrics>();
    metrics->setFactors("FZHei-B01S", {0.5f, 1.5f, 1.25f});
    eng::FontMetrics::install(std::move(metrics));
    playerMenu({100, 100});  // fits: the container at (100, 100), entries from y 380 down
    eng::headless::step();
    const eng::Renderer& r = eng::Director::getInstance()->getRenderer();
    auto bounds = [&r](const char* picture) {
        // The flag marks the first match. Joining with the empty starting rectangle would stretch
        // the area to (0, 0).
        eng::Rect all;
        bool any = false;
        for (const eng::DrawRecord& d : r.records()) {
            if (d.kind != eng::DrawRecord::Kind::Quad || !d.what.ends_with(picture)) continue;
            all = any ? all.unionWith(d.worldRect) : d.worldRect;
            any = true;
        }
        return all;
    };
    EXPECT_EQ(bounds("gui/frame_7.png"), eng::Rect(100, 100, 100, 280)) << "the frame covers the menu";
    // The 4 points are shared between both sides: 100 + 2 on the left and 96 wide. Seven entries
    // of 40 leave no gap in the 280.
    EXPECT_EQ(bounds("gui/sbtn_blue.png"), eng::Rect(102, 100, 96, 280)) << "pictures 4 narrower than a cell";
    // Captions in FZHei-B01S at 20 points, centred in their cells: two characters 60 x 25.
    const eng::DrawRecord* first = r.findByText("切磋");
    ASSERT_NE(first, nullptr);
    // Entry 0 spans y 340..380 with its middle at 360; half the text height of 25 below that is
    // 347.5. In x the 60 wide text leaves 20 on each side, so it starts at 120.
    EXPECT_EQ(first->worldRect, eng::Rect(120, 347.5f, 60, 25));
    const eng::DrawRecord* fourth = r.findByText("入帮");
    ASSERT_NE(fourth, nullptr);
    // Entry 3 lies three rows lower: 347.5 - 3 * 40 = 227.5.
    EXPECT_EQ(fourth->worldRect, eng::Rect(120, 227.5f, 60, 25));
    // Each caption is drawn over the pictures of its entry.
    for (const char* e : kPlayerEntries) {
        const eng::DrawRecord* text = r.findByText(e);
        ASSERT_NE(text, nullptr) << e;
        for (const eng::DrawRecord& d : r.records()) {
            if (d.kind == eng::DrawRecord::Kind::Quad && d.what.ends_with("gui/sbtn_blue.png") &&
                d.worldRect.intersectsRect(text->worldRect)) {
                // Both records are in the same list, so comparing addresses compares drawing
                // order. Quads of other entries don't touch this caption and are left out, as
                // their order says nothing about it.
                EXPECT_LT(&d, text) << e;
            }
        }
    }
}

TEST_F(PopupMenu, HighlightSwapsThePicturesAndEveryTouchEndsOnTheRestingOne) {
    // Three entries of 40 from the top of a 100 x 160 frame at (100, 100): entry 0 spans
    // y 220..260, entry 1 y 180..220, entry 2 y 140..180.
    struct Case {
        const char* what;
        std::function<void(QNMenu*)> gesture;
        size_t resting, highlighted;  // pictures drawn afterwards, nine patches each
    };
    // Each visible picture counts as nine quads. While one of three entries is pressed, two rest
    // (18) and one is highlighted (9); otherwise every entry must show its resting picture. The
    // drag goes from entry 0 at y 240 to entry 1 at y 200, so neither may keep the highlight.
    // Adding a fourth entry during a press drops the highlight and gives 4 * 9.
    const Case cases[] = {
        {"pressed: its entry shows the highlighted picture", [](QNMenu*) { eng::headless::touchBegan(0, {150, 240}); },
         2 * 9, 9},
        {"a tap ends on the resting picture", [](QNMenu*) { eng::headless::tap({150, 240}); }, 3 * 9, 0},
        {"a drag ends on the resting picture",
         [](QNMenu*) {
             eng::headless::touchBegan(0, {150, 240});
             eng::headless::touchMoved(0, {150, 200});
             eng::headless::touchEnded(0, {150, 200});
         },
         3 * 9, 0},
        {"an entry added while one is pressed: every entry at rest",
         [](QNMenu* m) {
             eng::headless::touchBegan(0, {150, 240});
             m->addItem("d", 3);
         },
         4 * 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QNMenu* m = QNMenu::create({100, 100}, eng::Size(100, 160), 40);
        ASSERT_NE(m, nullptr);
        // Two different pictures, so the records tell the states apart by name.
        m->setItemImg("gui/sbtn_blue.png", "gui/sbtn_yellow.png");
        for (const char* e : {"a", "b", "c"}) m->addItem(e, 0);
        scene->addChild(m, 0, 100);
        // Lays out the entries before the gesture, which needs something to hit. The step after it
        // draws the state that is counted.
        eng::headless::step();
        c.gesture(m);
        eng::headless::step();
        size_t resting = 0, highlighted = 0;
        for (const eng::DrawRecord& d : eng::Director::getInstance()->getRenderer().records()) {
            if (d.kind != eng::DrawRecord::Kind::Quad) continue;
            // The match is a bool and adds 0 or 1.
            resting += d.what.ends_with("gui/sbtn_blue.png");
            highlighted += d.what.ends_with("gui/sbtn_yellow.png");
        }
        EXPECT_EQ(resting, c.resting);
        EXPECT_EQ(highlighted, c.highlighted);
        // Two of the gestures leave the finger down. Cancelling it keeps the press from reaching
        // into the next case.
        eng::headless::touchCancelled(0, {150, 240});
        m->removeFromParent();
    }
}
