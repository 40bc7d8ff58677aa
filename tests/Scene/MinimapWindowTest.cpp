// The minimap window over the map scene: the shrunk map and its scale, the markers and
// place names, tap against drag, the walk to a tapped point, the route drawn every frame,
// the view following the own marker, the buttons, and the window taking every touch.
// Maps: the generated 9001 (1600 x 1200, a maze in its bottom-right quarter) and open
// fixture grids of chosen pixel sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "Net/NetManager.h"
#include "Net/velmora_msgParse.h"
#include "Scene/GameSceneUILayer.h"
#include "Scene/MinimapLayer.h"
#include "Scene/MinimapScene.h"
#include "Util/VisibleRect.h"
#include "eng/FileUtils.h"
#include "eng/LayerColor.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/Renderer.h"
#include "eng/ScrollView.h"
#include "eng/Sprite.h"
#include "eng/Texture2D.h"
#include "gui/MarkupBuilder.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"
#include "gui/RichText.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/MapWorldFixture.h"
#include "support/TempDir.h"
#include "support/WireBytes.h"

using support::WireBytes;

namespace {

// Every path search of the map, counted, answered by the grid's own search.
int g_searches = 0;
// The search hook is a plain function that is not told which map asked, so the map to search is
// kept here. It has to be set before the hook is installed.
VelmoraMap* g_searchedMap = nullptr;
// The hook takes itself out while the map searches, since findPath would otherwise call it again
// without end, and puts itself back afterwards so that the next search is counted too.
void countedSearch(bool canFly, int x0, int y0, int x1, int y1, int* count, velmoraPointSt** points, bool withStart) {
    ++g_searches;
    VelmoraMap::setPathFunction(nullptr);
    g_searchedMap->findPath(canFly, x0, y0, x1, y1, count, points, withStart);
    VelmoraMap::setPathFunction(&countedSearch);
}

// Fixture shared by all tests here. A test enters a map, which sets me, then calls open(), which
// sets window; the other helpers read these two members and need them set. Results are read from
// the draw records of the last frame, so a test steps the engine between a change and its check.
class MinimapWindow : public support::MapWorldTest {
protected:
    // The base may skip the test, in which case the rest of the set-up is left out and the centre
    // is not read.
    void SetUp() override {
        MapWorldTest::SetUp();
        if (IsSkipped()) return;
        k = VisibleRect::center();
    }
    // The path hook and the network manager are static and would outlive the test, so they are
    // cleared here. The hook goes before the map pointer it uses, and the base is torn down last.
    void TearDown() override {
        VelmoraMap::setPathFunction(nullptr);
        g_searchedMap = nullptr;
        if (NetManager::_gNetManager) NetManager::g_close();
        MapWorldTest::TearDown();
    }

    // An open grid "map/<res>.bound" of the pixel size (20-pixel tiles), searched first.
    void writeGrid(int res, int w, int h) {
        // The file holds the pixel size, the tile size, the columns and rows, then one 0 per tile.
        // For 1360 x 1000 that is 68 columns by 50 rows, so 3400 zeros.
        std::filesystem::create_directories(dir.file("map"));
        std::ofstream out(dir.file("map/" + std::to_string(res) + ".bound"));
        out << w << "," << h << ",20,20," << w / 20 << "," << h / 20;
        for (int i = 0; i < (w / 20) * (h / 20); ++i) out << ",0";
        // The stream closes when the function returns, so the grid is complete on disk by the time
        // a caller enters the map.
        eng::FileUtils::getInstance()->addSearchPath(dir.path(), true);
    }
    // The map scene on an open fixture map with the main role at (x, y).
    VelmoraRole* enterOpenMap(int res, int w, int h, int x, int y) {
        // The grid has to exist before enterMap, which looks it up by the resource id. The map id
        // and the resource id are the same number here.
        writeGrid(res, w, h);
        enterMap(res, res);
        me = addMe(1, x, y);
        eng::headless::step();
        return me;
    }
    // The default start (400, 600) lies left of the maze, which fills the bottom-right quarter
    // from (800, 600) on.
    VelmoraRole* enter9001(int x = 400, int y = 600) {
        enterMap(9001, 9001);
        me = addMe(1, x, y);
        eng::headless::step();
        return me;
    }
    // The map is fetched from the map layer at each call and never kept, because a test may enter
    // another map in between.
    VelmoraMap* map() const { return scene->getMapLayer()->getMap(); }

    // The window opened as the map-name button opens it. The first frame scrolls the view to
    // the own marker; the second draws it there.
    MinimapScene* open() {
        // For a map without a pixel size create gives null. The frames still run and null is
        // returned, so callers assert on the result before using the window.
        window = MinimapScene::create(map());
        if (window) eng::Director::getInstance()->getRunningScene()->addChild(window, 0);
        eng::headless::stepFrames(2);
        return window;
    }
    MinimapLayer* minimap() const { return window->getMinimap(); }
    // The result depends on how far the view is scrolled at this moment, so a layer point has to
    // be converted again once the view has moved.
    eng::Vec2 screenOfLayer(eng::Vec2 p) const { return minimap()->convertToWorldSpace(p); }
    // Map y grows downward and layer y upward, hence h - y. With scale 0.5 and height 1000 the map
    // point (680, 500) becomes the layer point (340, 250).
    eng::Vec2 screenOfMap(float x, float y, float scale, float h) const {
        return screenOfLayer(eng::Vec2(x * scale, (h - y) * scale));
    }
    // The point may lie outside the visible part of the view; the tap is then sent to that screen
    // position all the same, which some tests use.
    void tapLayer(eng::Vec2 p) { eng::headless::tap(screenOfLayer(p)); }
    // A touch from the layer point, ended (dx, dy) screen points further.
    void touchAndEnd(eng::Vec2 p, eng::Vec2 d) {
        // The screen point is worked out once, before the touch begins. A drag scrolls the layer,
        // and converting again would give an end point that moved along with it.
        const eng::Vec2 s = screenOfLayer(p);
        eng::headless::touchBegan(0, s);
        eng::headless::touchMoved(0, s + d);
        eng::headless::touchEnded(0, s + d);
    }

    static eng::Renderer& renderer() { return eng::Director::getInstance()->getRenderer(); }
    // Route lines are told from other lines by the node that drew them, the minimap itself. The
    // pointers refer to records kept by the renderer, so tests call this again after each step
    // instead of holding on to them.
    std::vector<const eng::DrawRecord*> routeLines() const {
        std::vector<const eng::DrawRecord*> out;
        for (const eng::DrawRecord* r : renderer().recordsOfKind(eng::DrawRecord::Kind::Line))
            if (r->node == minimap()) out.push_back(r);
        return out;
    }
    // A node counts as under itself, and a null node is under nothing.
    static bool under(const eng::Node* n, const eng::Node* ancestor) {
        for (; n; n = n->getParent())
            if (n == ancestor) return true;
        return false;
    }
    // The window's pictures of a texture (a path ending in it); with all, the whole frame's.
    std::vector<const eng::DrawRecord*> quadsOf(const std::string& texture, bool all = false) const {
        // Textures are matched by the end of their path, so the folder they were found in does not
        // matter.
        std::vector<const eng::DrawRecord*> out;
        for (const eng::DrawRecord* r : renderer().recordsOfKind(eng::DrawRecord::Kind::Quad)) {
            if (!all && !under(r->node, window)) continue;
            const std::string& t = r->what;
            // The length is compared first because the subtraction is unsigned: a path shorter
            // than the wanted name would wrap around to a huge position.
            if (t.size() >= texture.size() && t.compare(t.size() - texture.size(), texture.size(), texture) == 0)
                out.push_back(r);
        }
        return out;
    }
    // The window's drawn text, or null.
    const eng::DrawRecord* textOf(const std::string& text) const {
        // The whole string has to match, and the first match wins. A name built from markup is
        // found by its visible text.
        for (const eng::DrawRecord* r : renderer().recordsOfKind(eng::DrawRecord::Kind::Text))
            if (r->what == text && under(r->node, window)) return r;
        return nullptr;
    }
    static eng::Vec2 centreOf(const eng::DrawRecord* r) {
        return eng::Vec2(r->worldRect.origin.x + r->worldRect.size.width / 2,
                         r->worldRect.origin.y + r->worldRect.size.height / 2);
    }
    // Offset 0 shows the bottom of the content and negative values show what is higher up. With
    // content 500 high in a view of 360 the top is reached at 360 - 500 = -140.
    float viewOffsetY() const { return window->getMinimapView()->getContentOffset().y; }

    // Call this after entering the map, since it takes the current one. From then on the walk's
    // searches and those made for drawing the route go into the same counter.
    void countSearches() {
        g_searches = 0;
        g_searchedMap = map();
        VelmoraMap::setPathFunction(&countedSearch);
    }

    eng::Vec2 k;
    VelmoraRole* me = nullptr;
    MinimapScene* window = nullptr;
    testsupport::TempDir dir;
};

// Tolerance in screen points for positions that went through float scaling.
constexpr float kEps = 0.01f;

} // namespace

// ---- scale and content --------------------------------------------------------------------------

TEST_F(MinimapWindow, TheMapIsShrunkToSixHundredEightyPointsWide) {
    // The scale is 680 divided by the map's pixel width, and the height follows it: 680 / 1360 =
    // 0.5 turns 1000 into 500. The 2040 case checks a scale that has no exact float value.
    struct Case {
        const char* what;
        int res, w, h;  // w 0: the generated map of that id
        float scale;
        float contentHeight;
        size_t quarters;
    } cases[] = {
        {"1360 x 1000 halves", 8201, 1360, 1000, 0.5f, 500, 0},
        {"680 wide keeps its size", 8202, 680, 400, 1.0f, 400, 0},
        {"2040 x 3000 a third", 8203, 2040, 3000, 1.0f / 3, 1000, 0},
        {"9001 (1600 x 1200)", 9001, 0, 0, 0.425f, 510, 0},
        {"9002 (3000 x 2000) in quarters", 9002, 0, 0, 680.0f / 3000, 2000 * 680.0f / 3000, 4},
    };
    for (const Case& c : cases) {
        if (c.w) {
            enterOpenMap(c.res, c.w, c.h, 100, 100);
        } else {
            enterMap(c.res, c.res);
            me = addMe(1, 300, 300);
        }
        ASSERT_NE(open(), nullptr) << c.what;
        EXPECT_NEAR(minimap()->getMapScale(), c.scale, 1e-6) << c.what;
        EXPECT_FLOAT_EQ(minimap()->getContentSize().width, 680) << c.what;
        EXPECT_NEAR(minimap()->getContentSize().height, c.contentHeight, 1e-3) << c.what;
        EXPECT_EQ(minimap()->getOrigin(), eng::Vec2(0, 0)) << c.what;
        // The picture lies behind everything, its bottom-left corner on the origin.
        ASSERT_FALSE(minimap()->getChildren().empty()) << c.what;
        // Children are kept sorted by z, so the picture at -1 comes first whatever was added after
        // it.
        eng::Node* picture = minimap()->getChildren().front();
        EXPECT_EQ(picture->getLocalZOrder(), -1) << c.what;
        EXPECT_EQ(picture->getAnchorPoint(), eng::Vec2(0, 0)) << c.what;
        EXPECT_EQ(picture->getPosition(), eng::Vec2(0, 0)) << c.what;
        EXPECT_NEAR(picture->getScaleX(), c.scale, 1e-6) << c.what;
        // The map of 3000 x 2000 has its picture in four child nodes; the others are a single
        // picture without children.
        EXPECT_EQ(picture->getChildrenCount(), c.quarters) << c.what;
        // The window is closed and a frame run before the next map is entered, so each case starts
        // with no window open.
        window->onClickClose(nullptr);
        eng::headless::step();
    }
}

TEST_F(MinimapWindow, TheGeneratedMapShowsItsPictureMirroredAsTheMapIs) {
    // The flip value works as two bits: 1 mirrors left to right, 2 mirrors top to bottom, and 3
    // does both.
    struct Case {
        int flip;
        bool x, y;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const Case& c : cases) {
        enterMap(9001, 9001, c.flip);
        me = addMe(1, 400, 600);
        ASSERT_NE(open(), nullptr);
        // The scene's map and the minimap draw the same texture, so the whole frame is asked for
        // and two pictures must come back.
        const std::vector<const eng::DrawRecord*> picture = quadsOf("map/9001.jpg", true);
        ASSERT_EQ(picture.size(), 2u) << "the map and the minimap";
        // The drawing order is not relied on: the narrower of the two is the minimap, 680 points
        // wide.
        const eng::DrawRecord* small = picture[0]->worldRect.size.width < picture[1]->worldRect.size.width
                                           ? picture[0] : picture[1];
        EXPECT_NEAR(small->worldRect.size.width, 680, kEps);
        EXPECT_NEAR(small->worldRect.size.height, 1200 * 0.425f, kEps);
        EXPECT_EQ(small->flipX, c.x) << c.flip;
        EXPECT_EQ(small->flipY, c.y) << c.flip;
        window->onClickClose(nullptr);
        eng::headless::step();
    }
}

TEST_F(MinimapWindow, AMapWithoutGridOpensNoWindowAndTheButtonAddsNothing) {
    enterMap(8299, 8299);  // no grid file: no pixel size
    me = addMe(1, 100, 100);
    eng::headless::step();
    ASSERT_EQ(map()->getPixelWidth(), 0);
    // The window is refused at create, before anything is added; the button is then pressed to
    // show that it copes with the null.
    EXPECT_EQ(MinimapScene::create(map()), nullptr);
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    const size_t before = running->getChildrenCount();
    scene->getUILayer()->onClickMinimap(nullptr);
    eng::headless::step();
    EXPECT_EQ(running->getChildrenCount(), before);
    EXPECT_EQ(MinimapScene::getInstance(), nullptr);
}

TEST_F(MinimapWindow, AWindowOrMinimapWhoseEngineSetUpFailsIsNull) {
    enter9001();
    // Both classes are made to fail in turn. A failure in the minimap inside must also turn the
    // window's create into null, and neither static instance may stay behind after the next frame.
    for (const std::type_info* t : {&typeid(MinimapScene), &typeid(MinimapLayer)}) {
        eng::Node::failInitOf(*t, 1);
        EXPECT_EQ(MinimapScene::create(map()), nullptr) << t->name();
        eng::headless::step();
        EXPECT_EQ(MinimapScene::getInstance(), nullptr) << t->name();
        EXPECT_EQ(MinimapLayer::getInstance(), nullptr) << t->name();
    }
}

TEST_F(MinimapWindow, TheMapNameButtonAddsTheWindowToTheRunningSceneAtZeroAndItIsTheOnlyOne) {
    enter9001();
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    scene->getUILayer()->onClickMinimap(nullptr);
    eng::headless::step();
    MinimapScene* w = MinimapScene::getInstance();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getParent(), running);
    EXPECT_EQ(w->getLocalZOrder(), 0);
    EXPECT_EQ(MinimapLayer::getInstance(), w->getMinimap());
    // Closing the window must clear the minimap's instance as well, since the minimap is part of
    // it.
    w->onClickClose(nullptr);
    eng::headless::step();
    EXPECT_EQ(MinimapScene::getInstance(), nullptr);
    EXPECT_EQ(MinimapLayer::getInstance(), nullptr);
}

// ---- the window's elements ---------------------------------------------------------------------------

TEST_F(MinimapWindow, TheWindowHoldsFrameTitleButtonsAndTwoViewsAroundTheCentre) {
    enter9001();
    ASSERT_NE(open(), nullptr);
    eng::Renderer& r = renderer();
    // The dimmer: black at 128 over the visible area.
    bool dimmed = false;
    // The size is checked as a minimum, so a visible area larger than 960 x 540 passes too.
    for (const eng::DrawRecord* f : r.recordsOfKind(eng::DrawRecord::Kind::Fill))
        if (f->color == eng::Color4B(0, 0, 0, 128) && f->worldRect.size.width >= 960 && f->worldRect.size.height >= 540)
            dimmed = true;
    EXPECT_TRUE(dimmed);
    // The title is the map's name in red, over the title bar.
    const eng::DrawRecord* title = textOf("test map");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->color, eng::Color4B(255, 0, 0, 255));
    EXPECT_NEAR(centreOf(title).x, k.x, 1);
    EXPECT_NEAR(centreOf(title).y, k.y + 210, 1);
    // The nine-slice frame spans 700 x 460 around the centre.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    // A nine-slice picture is drawn as several quads, so the frame's size is that of the box
    // around all of them. The start values are far outside the screen and the first quad replaces
    // them.
    for (const eng::DrawRecord* q : quadsOf("gui/frame_1.png")) {
        x0 = std::min(x0, q->worldRect.minX()), y0 = std::min(y0, q->worldRect.minY());
        x1 = std::max(x1, q->worldRect.maxX()), y1 = std::max(y1, q->worldRect.maxY());
    }
    EXPECT_NEAR(x0, k.x - 350, kEps);
    EXPECT_NEAR(x1, k.x + 350, kEps);
    EXPECT_NEAR(y0, k.y - 230, kEps);
    EXPECT_NEAR(y1, k.y + 230, kEps);
    float barW = 0;
    // The widths of all patches are summed. The three rows each span the full bar, so a third of
    // the sum is its width.
    for (const eng::DrawRecord* q : quadsOf("gui/title_blue.png")) barW += q->worldRect.size.width;
    EXPECT_NEAR(barW / 3, 760, 1) << "three patches a row";
    // Buttons.
    struct Button {
        const char* caption;
        eng::Vec2 at;
    } buttons[] = {{"飞回师门", {k.x + 262, k.y - 205}}, {"世界地图", {k.x - 250, k.y - 205}}};
    for (const Button& b : buttons) {
        const eng::DrawRecord* t = textOf(b.caption);
        ASSERT_NE(t, nullptr) << b.caption;
        EXPECT_NEAR(centreOf(t).x, b.at.x, 2) << b.caption;
        EXPECT_NEAR(centreOf(t).y, b.at.y, 3) << b.caption;
    }
    EXPECT_EQ(textOf("小地图"), nullptr) << "hidden at first";
    const std::vector<const eng::DrawRecord*> close = quadsOf("gui/btn_close.png");
    ASSERT_EQ(close.size(), 1u);
    EXPECT_NEAR(centreOf(close[0]).x, k.x + 330, kEps);
    EXPECT_NEAR(centreOf(close[0]).y, k.y + 210, kEps);
    // The two views: 680 x 360 from (K.x - 340, K.y - 180); the world view hidden.
    for (eng::ScrollView* v : {window->getMinimapView(), window->getWorldView()}) {
        const eng::Rect rect = v->getViewRectInWorld();
        EXPECT_NEAR(rect.minX(), k.x - 340, kEps);
        EXPECT_NEAR(rect.minY(), k.y - 180, kEps);
        EXPECT_NEAR(rect.size.width, 680, kEps);
        EXPECT_NEAR(rect.size.height, 360, kEps);
    }
    EXPECT_TRUE(quadsOf("gameui/worldmap.jpg").empty());
}

TEST_F(MinimapWindow, TheWindowsAndTheMinimapsElementsStandInTheirLayers) {
    enter9001();
    // Flag 0 is what gives an NPC a marker on the minimap, and the count of npcMarkers below
    // relies on it.
    addNpc(5, 560, 600, "老者")->npcKind = 0;
    eng::headless::step();
    ASSERT_NE(open(), nullptr);
    // The window's children in the order added, with their z: dimmer, frame, title bar,
    // title, menu, then the two views.
    struct Layer {
        const char* what;
        bool (*is)(const eng::Node*);
        int z;
    } layers[] = {
        {"dimmer", [](const eng::Node* n) { return dynamic_cast<const eng::LayerColor*>(n) != nullptr; }, -3},
        {"frame", [](const eng::Node* n) { return dynamic_cast<const eng::Scale9Sprite*>(n) != nullptr; }, -3},
        {"title bar", [](const eng::Node* n) { return dynamic_cast<const eng::Scale9Sprite*>(n) != nullptr; }, -2},
        {"title", [](const eng::Node* n) { return dynamic_cast<const QNLableTTF*>(n) != nullptr; }, 0},
        {"menu", [](const eng::Node* n) { return dynamic_cast<const eng::Menu*>(n) != nullptr; }, 0},
        {"minimap view", [](const eng::Node* n) { return dynamic_cast<const eng::ScrollView*>(n) != nullptr; }, 0},
        {"world view", [](const eng::Node* n) { return dynamic_cast<const eng::ScrollView*>(n) != nullptr; }, 0},
    };
    const auto& children = window->getChildren();
    ASSERT_EQ(children.size(), std::size(layers));
    // Sorting by z keeps nodes of equal z in the order they were added. The z values here, -3, -3,
    // -2 and then zeros, never fall, so that order is also the order of the list.
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(layers[i].what);
        EXPECT_TRUE(layers[i].is(children[i]));
        EXPECT_EQ(children[i]->getLocalZOrder(), layers[i].z);
    }
    EXPECT_EQ(children[5], window->getMinimapView());
    EXPECT_EQ(children[6], window->getWorldView());
    EXPECT_EQ(children[4]->getPosition(), eng::Vec2(0, 0)) << "the menu";
    auto* title = dynamic_cast<QNLableTTF*>(children[3]);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "test map");
    EXPECT_EQ(title->getFontName(), "FZHei-B01S");
    EXPECT_FLOAT_EQ(title->getFontSize(), 30);
    // In the minimap: the NPC marker at 0.5 and z 0, the own marker at z 1 over it, place
    // names in FZHei-B01S at 20.
    int npcMarkers = 0;
    for (eng::Node* child : minimap()->getChildren()) {
        auto* sprite = dynamic_cast<eng::Sprite*>(child);
        // Other children, the names and the route's picture-less nodes among them, are passed
        // over; sprites are then told apart by their texture path.
        if (!sprite || !sprite->getTexture()) continue;
        const std::string& path = sprite->getTexture()->getPath();
        if (path.find("gui/minimap_npc.png") != std::string::npos) {
            ++npcMarkers;
            EXPECT_EQ(child->getLocalZOrder(), 0);
            EXPECT_FLOAT_EQ(child->getScale(), 0.5f);
            EXPECT_EQ(child->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
        }
    }
    EXPECT_EQ(npcMarkers, 1);
    ASSERT_NE(minimap()->getOwnMarker(), nullptr);
    EXPECT_EQ(minimap()->getOwnMarker()->getLocalZOrder(), 1);
    EXPECT_EQ(minimap()->getOwnMarker()->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    for (eng::Node* child : minimap()->getChildren()) {
        if (auto* name = dynamic_cast<RichText*>(child)) {
            // With this anchor a name starts at its position and is centred on its height, which
            // keeps it beside the marker however long it is.
            EXPECT_EQ(name->getAnchorPoint(), eng::Vec2(0, 0.5f));
        }
    }
}

// ---- markers and place names -----------------------------------------------------------------------

TEST_F(MinimapWindow, NpcsShownOnMinimapsGetAMarkerAndTheirNamePlayersAndOthersNone) {
    enter9001();
    // Flag 0 shows the NPC on the minimap; 1 and 2 both hide marker and name.
    struct Case {
        int id, x, y;
        const char* name;
        int flag;
        bool marked;
    } cases[] = {
        {5, 560, 600, "老者", 0, true},
        {6, 700, 500, "铁匠", 0, true},
        {7, 500, 700, "暗哨", 1, false},
        {8, 600, 700, "隐者", 2, false},
    };
    for (const Case& c : cases) addNpc(c.id, c.x, c.y, c.name)->npcKind = c.flag;
    addPlayer(9, 450, 650);
    // A name that carries a link: on the minimap it is only a label.
    const gui_test::MarkupBuilder linked = gui_test::MarkupBuilder().linkBegin("x").text("镖师").linkEnd();
    // The buffer comes from VELMORA_MALLOC, is terminated by hand, and is passed to setRoleName
    // without being freed here.
    auto* markup = static_cast<char*>(VELMORA_MALLOC(linked.size() + 1));
    std::memcpy(markup, linked.data(), static_cast<size_t>(linked.size()));
    markup[linked.size()] = 0;
    addNpc(10, 650, 650, "x")->setRoleName(markup, linked.size());
    eng::headless::step();
    ASSERT_NE(open(), nullptr);
    const float scale = 0.425f;
    const std::vector<const eng::DrawRecord*> markers = quadsOf("gui/minimap_npc.png");
    // Three markers: the two cases with flag 0 and NPC 10 with the linked name. Player 9 and the
    // two hidden NPCs add none.
    EXPECT_EQ(markers.size(), 3u);
    for (const Case& c : cases) {
        const eng::DrawRecord* name = textOf(c.name);
        // Expected point for the NPC at (700, 500): 700 * 0.425 = 297.5 and (1200 - 500) * 0.425 =
        // 297.5, both cut to 297.
        bool marker = false;
        // Marker: half size, centred on the point truncated to whole layer points.
        const eng::Vec2 at = screenOfLayer(eng::Vec2(static_cast<float>(static_cast<int>(c.x * scale)),
                                                     static_cast<float>(static_cast<int>((1200 - c.y) * scale))));
        for (const eng::DrawRecord* m : markers)
            if (std::fabs(centreOf(m).x - at.x) < kEps && std::fabs(centreOf(m).y - at.y) < kEps) {
                marker = true;
                EXPECT_NEAR(m->worldRect.size.width, 6, kEps) << "12-point picture at 0.5";
            }
        // The check works both ways, so a hidden NPC with a marker fails just as a shown one
        // without does.
        EXPECT_EQ(marker, c.marked) << c.name;
        EXPECT_EQ(name != nullptr, c.marked) << c.name;
        if (!name) continue;
        // The name starts 10 points right of the marker, at 0.7, centred on its height.
        EXPECT_NEAR(name->worldRect.minX(), at.x + 10, 1) << c.name;
        EXPECT_NEAR(centreOf(name).y, at.y, 2) << c.name;
    }
    // The names are labels only: no link to touch.
    EXPECT_NE(textOf("镖师"), nullptr);
    int names = 0;
    for (eng::Node* child : minimap()->getChildren())
        if (auto* t = dynamic_cast<RichText*>(child)) {
            ++names;
            // The name of NPC 10 was given a link, so an empty list here means that the minimap
            // dropped it and kept the text.
            EXPECT_TRUE(t->getLinks().empty());
            EXPECT_FLOAT_EQ(t->getScale(), 0.7f);
            EXPECT_EQ(t->getLocalZOrder(), 1);
        }
    EXPECT_EQ(names, 3);
}

TEST_F(MinimapWindow, PlaceNamesStandAtTheirHintsInTheirColoursAndEmptyHintsGiveNone) {
    enter9001();
    struct Case {
        int x, y;
        uint8_t r, g, b;
        const char* text;
    } cases[] = {
        {800, 300, 255, 255, 0, "北门"},
        {400, 800, 0, 200, 255, "莲池"},
        {1500, 1100, 10, 250, 10, "迷宫"},
        {-200, 100, 255, 0, 255, "界外"},  // off the map: placed where it maps, clipped by the view
        {600, 600, 255, 255, 255, ""},
    };
    const int n = static_cast<int>(std::size(cases));
    // The array and the texts in it are allocated with the game's own functions and passed to
    // setHints; the test does not free them.
    auto* hints = static_cast<VelmoraMapHint*>(VELMORA_MALLOC(n * static_cast<int>(sizeof(VelmoraMapHint))));
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        // The length counts bytes, not characters, and has to fit a signed 8-bit field, so the
        // texts must stay short.
        hints[i] = VelmoraMapHint{c.x, c.y, c.r, c.g, c.b, static_cast<int8_t>(std::strlen(c.text)),
                                  getStringCopy(c.text)};
    }
    map()->setHints(n, hints);
    // The hints are set before the window is opened, since the labels are looked for right after.
    ASSERT_NE(open(), nullptr);
    int labels = 0;
    // Place names are QNLableTTF nodes while NPC names are RichText, so the type alone separates
    // them.
    for (eng::Node* child : minimap()->getChildren())
        if (dynamic_cast<QNLableTTF*>(child)) {
            ++labels;
            EXPECT_EQ(child->getLocalZOrder(), 3);
        }
    EXPECT_EQ(labels, n - 1) << "the empty hint gives no label";
    const float scale = 0.425f;
    for (const Case& c : cases) {
        if (!*c.text) continue;
        eng::Node* label = nullptr;
        for (eng::Node* child : minimap()->getChildren())
            if (auto* l = dynamic_cast<QNLableTTF*>(child); l && l->getString() == c.text) label = l;
        ASSERT_NE(label, nullptr) << c.text;
        // A hint off the map is mapped like any other: (-200, 100) gives -85 and 467.5, and the
        // cast cuts the latter to 467.
        EXPECT_EQ(label->getPosition(), eng::Vec2(static_cast<float>(static_cast<int>(c.x * scale)),
                                                  static_cast<float>(static_cast<int>((1200 - c.y) * scale))))
            << c.text;
        EXPECT_EQ(label->getColor(), eng::Color3B(c.r, c.g, c.b)) << c.text;
        EXPECT_EQ(label->getAnchorPoint(), eng::Vec2(0.5f, 0.5f)) << c.text;
        auto* l = dynamic_cast<QNLableTTF*>(label);
        EXPECT_EQ(l->getFontName(), "FZHei-B01S") << c.text;
        EXPECT_FLOAT_EQ(l->getFontSize(), 20) << c.text;
    }
    // The one in view is drawn in its colour; scrolled-out ones are clipped.
    const eng::DrawRecord* north = textOf("北门");
    // The role at y 600 puts its marker at 255, so the view scrolls to 180 - 255 = -75 and shows
    // heights 75 to 435. This name stands at 382 and is inside.
    ASSERT_NE(north, nullptr);
    EXPECT_EQ(north->color, eng::Color4B(255, 255, 0, 255));
    EXPECT_TRUE(north->scissorOn);
}

// ---- tap or drag ---------------------------------------------------------------------------------

TEST_F(MinimapWindow, ATouchMovingAtMostTenPointsEachWayIsATapAndMoreIsADrag) {
    // The limit holds for each axis by itself, not for the distance: 10 right and 10 down is about
    // 14 points away and still a tap. Exactly 10 counts as a tap, 10.5 does not.
    struct Case {
        const char* what;
        eng::Vec2 d;
        bool tap;
    } cases[] = {
        {"10 right, 10 down", {10, -10}, true},
        {"10 left, 10 up", {-10, 10}, true},
        {"still", {0, 0}, true},
        {"10.5 right", {10.5f, 0}, false},
        {"10.5 down", {0, -10.5f}, false},
        {"10.5 up, 3 left", {-3, 10.5f}, false},
    };
    enterOpenMap(8201, 1360, 1000, 200, 500);
    for (const Case& c : cases) {
        // The previous case may have left the role walking, so it is stopped and put back;
        // otherwise isMoving would say nothing about this touch.
        me->stopMove();
        me->updatePosition(200, 500);
        ASSERT_NE(open(), nullptr);
        touchAndEnd(eng::Vec2(340, 250), c.d);
        EXPECT_EQ(me->isMoving(), c.tap) << c.what;
        // A negative target means that none is set. The window is opened anew for each case, so it
        // starts that way.
        EXPECT_EQ(minimap()->getTargetX() >= 0, c.tap) << c.what;
        EXPECT_EQ(minimap()->isFollowing(), c.tap) << c.what << ": a drag leaves following off";
        window->onClickClose(nullptr);
        eng::headless::step();
    }
}

TEST_F(MinimapWindow, ATapTargetsTheMappedPointStopsTheRouteAndTrackingAndWalksThere) {
    // On 1360 x 1000 (scale 0.5, origin (0, 0)) the minimap point (340, 250) is the map point (680, 500).
    enterOpenMap(8201, 1360, 1000, 200, 500);
    // The world graph has to know map 8201 before a route on it can be created. The assertion
    // after that makes sure there is an active route for the tap to stop.
    ASSERT_EQ(loadGraph(WireBytes().u16(1).i32(8201).u16(0).str()), 0);
    VelmoraWorld::getInstance()->createNewWorldPath(8201, 0, 0, 8201, 100, 100);
    ASSERT_TRUE(VelmoraWorld::getInstance()->isRouteActive());
    me->setTracking(true);
    ASSERT_NE(open(), nullptr);
    tapLayer(eng::Vec2(340, 250));
    EXPECT_FLOAT_EQ(minimap()->getTargetX(), 680);
    EXPECT_FLOAT_EQ(minimap()->getTargetY(), 500);
    EXPECT_FALSE(VelmoraWorld::getInstance()->isRouteActive());
    // The flag is static: it was set through the role and is read back through the class.
    EXPECT_FALSE(VelmoraRole::tracking);
    ASSERT_TRUE(me->isMoving());
    ASSERT_EQ(me->getPathCount(), 1) << "an open map: straight there, without the start point";
    EXPECT_EQ(me->getPath()[0].x, 680);
    EXPECT_EQ(me->getPath()[0].y, 500);
    EXPECT_TRUE(minimap()->isFollowing());
}

TEST_F(MinimapWindow, TapsOutsideTheMappedMapTheViewOrWhileTheWorldMapShowsChangeNothing) {
    // 680 x 300 leaves the top 60 points of the view empty; 1360 x 1000 scrolls (500 high).
    enterOpenMap(8202, 680, 300, 100, 150);
    ASSERT_NE(open(), nullptr);
    const eng::Rect view = window->getMinimapView()->getViewRectInWorld();
    struct Case {
        const char* what;
        eng::Vec2 screen;
    } outside[] = {
        {"view below the short map", {view.minX() + 300, view.minY() + 20}},
        {"frame below the view", {view.minX() + 300, view.minY() - 8}},
        {"dimmer outside the frame", {20, 20}},
    };
    // The role stands still and no target is set before the loop, so any tap taken for a map point
    // would show in one of the two checks.
    for (const Case& c : outside) {
        eng::headless::tap(c.screen);
        EXPECT_FALSE(me->isMoving()) << c.what;
        EXPECT_LT(minimap()->getTargetX(), 0) << c.what;
    }
    window->onClickClose(nullptr);
    eng::headless::step();

    enterOpenMap(8201, 1360, 1000, 200, 500);
    ASSERT_NE(open(), nullptr);
    // The map continues below the view (scrolled): a tap on the frame there walks nowhere.
    const eng::Rect view2 = window->getMinimapView()->getViewRectInWorld();
    // This makes sure the case means something. With the role at y 500 the offset is -70, so the
    // layer reaches 70 points below the view, and a tap 8 points below it does meet the layer, at
    // height 62.
    ASSERT_LT(minimap()->convertToWorldSpace(eng::Vec2(0, 0)).y, view2.minY() - 8);
    eng::headless::tap(eng::Vec2(view2.minX() + 300, view2.minY() - 8));
    EXPECT_FALSE(me->isMoving());
    // The world map shown: the same tap as a good one changes nothing.
    window->onCLickWoldmap(nullptr);
    eng::headless::step();
    // The hidden minimap still converts the point, so the tap lands where it would work if the
    // minimap were showing.
    tapLayer(eng::Vec2(340, 250));
    EXPECT_FALSE(me->isMoving());
    EXPECT_LT(minimap()->getTargetX(), 0);
    window->onCLickMinimap(nullptr);
    eng::headless::step();
    tapLayer(eng::Vec2(340, 250));
    EXPECT_TRUE(me->isMoving()) << "back on the minimap the tap walks";
}

TEST_F(MinimapWindow, ATapWhereNoPathLeadsDrawsNothingAndTheRoleGoesOnAsItWas) {
    enter9001();
    ASSERT_NE(open(), nullptr);
    // Walking toward the door first.
    tapLayer(eng::Vec2(800 * 0.425f, (1200 - 300) * 0.425f));
    ASSERT_TRUE(me->isMoving());
    // The point is copied, not pointed to, because the role's path may be replaced by the next
    // walk.
    const velmoraPointSt last = me->getPath()[me->getPathCount() - 1];
    // The island (1330, 190) is walled in: no path.
    eng::headless::step();
    // The layer's handler is called directly with a layer point, (565.25, 429.25) for the island,
    // so the result does not depend on where the view has scrolled to.
    minimap()->onTouchEnd(eng::Vec2(1330 * 0.425f, (1200 - 190) * 0.425f));
    ASSERT_TRUE(me->isMoving());
    EXPECT_EQ(me->getPath()[me->getPathCount() - 1].x, last.x);
    EXPECT_EQ(me->getPath()[me->getPathCount() - 1].y, last.y);
    eng::headless::step();
    // The role is still walking its old path, yet no line is drawn: the route belongs to the last
    // tapped target, and no path leads there.
    EXPECT_TRUE(routeLines().empty());
}

// ---- drawing ----------------------------------------------------------------------------------------

TEST_F(MinimapWindow, TheRouteRunsFromTheMovingMarkerThroughEveryPathPointToTheTarget) {
    enter9001();
    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(routeLines().empty()) << "no route before the first tap";
    // Into the maze's top row, far right: a winding route.
    const float scale = 0.425f;
    // The map point (1530, 650) becomes the layer point (650.25, 233.75).
    const eng::Vec2 tap(1530 * scale, (1200 - 650) * scale);
    tapLayer(tap);
    // A touch beginning stops following: the view stays put and layer points keep their place.
    minimap()->onTouchBegin(eng::Vec2());
    // The target is worked out back from the layer point and cut to whole pixels, instead of being
    // written as (1530, 650), because the float division may land just under the whole number and
    // lose a pixel.
    const int tx = static_cast<int>(tap.x / scale), ty = static_cast<int>(1200 - tap.y / scale);
    for (int frame = 0; frame < 40; ++frame) {
        eng::headless::step();
        int count = 0;
        velmoraPointSt* path = nullptr;
        // After each frame the same search is made from where the role now stands, so the drawn
        // route is compared with a fresh answer and not with the path found at the tap. The points
        // are allocated by findPath and freed at the end of the loop body.
        map()->findPath(false, me->getX(), me->getY(), tx, ty, &count, &path, false);
        const std::vector<const eng::DrawRecord*> lines = routeLines();
        // A route of more than three points is required, so that a straight line cannot pass for
        // the winding one.
        ASSERT_GT(count, 3);
        // The search leaves out the start point, so there are as many lines as points: the first
        // runs from the marker to point 0.
        ASSERT_EQ(static_cast<int>(lines.size()), count) << "frame " << frame;
        eng::Vec2 from = screenOfMap(static_cast<float>(me->getX()), static_cast<float>(me->getY()), scale, 1200);
        for (int i = 0; i < count; ++i) {
            const eng::Vec2 to = screenOfMap(static_cast<float>(path[i].x), static_cast<float>(path[i].y), scale, 1200);
            EXPECT_NEAR(lines[i]->points[0].x, from.x, kEps) << frame << " " << i;
            EXPECT_NEAR(lines[i]->points[0].y, from.y, kEps) << frame << " " << i;
            EXPECT_NEAR(lines[i]->points[1].x, to.x, kEps) << frame << " " << i;
            EXPECT_NEAR(lines[i]->points[1].y, to.y, kEps) << frame << " " << i;
            EXPECT_EQ(lines[i]->color, eng::Color4B(255, 0, 0, 128));
            EXPECT_FLOAT_EQ(lines[i]->lineWidth, 5);
            EXPECT_TRUE(lines[i]->scissorOn) << "clipped by the view";
            // Each line has to start where the one before it ended, which makes the route one
            // unbroken chain.
            from = to;
        }
        VELMORA_FREE(path);
    }
    // Standing on the target the route is a point there.
    me->stopMove();
    // Searching from a point to itself gives a single point, so one line of no length is drawn.
    me->updatePosition(tx, ty);
    eng::headless::step();
    const std::vector<const eng::DrawRecord*> end = routeLines();
    ASSERT_EQ(end.size(), 1u);
    EXPECT_NEAR(end[0]->points[0].x, end[0]->points[1].x, kEps);
    EXPECT_NEAR(end[0]->points[0].y, end[0]->points[1].y, kEps);
}

TEST_F(MinimapWindow, TheRouteShrinksAsTheRoleWalksAndIsSearchedOnlyWhenTheRoleOrTheTargetMoved) {
    enterOpenMap(8201, 1360, 1000, 200, 500);
    ASSERT_NE(open(), nullptr);
    // Counting starts after the window is open, so searches made while opening are not included.
    countSearches();
    eng::headless::stepFrames(5);
    EXPECT_EQ(g_searches, 0) << "no target, no search";
    tapLayer(eng::Vec2(200, 250));  // map (400, 500): 200 pixels, under a second's walk
    // Nothing has been drawn since the tap, so this one search comes from starting the walk. The
    // counter is then reset to count those made for drawing.
    EXPECT_EQ(g_searches, 1) << "the walk's own search";
    g_searches = 0;
    // Straight there: one line from the moving marker to the target, shorter every frame.
    const eng::Vec2 target = screenOfLayer(eng::Vec2(200, 250));
    float last = 1e9f;
    for (int frame = 0; frame < 10; ++frame) {
        eng::headless::step();
        const std::vector<const eng::DrawRecord*> lines = routeLines();
        ASSERT_EQ(lines.size(), 1u);
        // The marker is computed from the role's position after the frame, so a route drawn from
        // the position of the frame before would fail.
        const eng::Vec2 marker = screenOfLayer(eng::Vec2(me->getX() * 0.5f, (1000 - me->getY()) * 0.5f));
        EXPECT_NEAR(lines[0]->points[0].x, marker.x, kEps);
        EXPECT_NEAR(lines[0]->points[0].y, marker.y, kEps);
        EXPECT_NEAR(lines[0]->points[1].x, target.x, kEps);
        EXPECT_NEAR(lines[0]->points[1].y, target.y, kEps);
        // Role and target share y 500, so the walk is level and the difference in x is the whole
        // length. It has to shrink each frame, which also shows that the role moved in each of
        // them.
        const float length = lines[0]->points[1].x - lines[0]->points[0].x;
        EXPECT_LT(length, last) << frame;
        last = length;
    }
    EXPECT_EQ(g_searches, 10) << "one per frame while walking";
    // Long enough for the rest of the 200 pixels; the assertion makes sure the role has arrived
    // before the frames at rest are counted.
    eng::headless::advance(1.5f);
    ASSERT_FALSE(me->isMoving());
    g_searches = 0;
    eng::headless::stepFrames(30);
    EXPECT_EQ(g_searches, 0) << "standing: none";
    EXPECT_EQ(routeLines().size(), 1u) << "the last search's route is still drawn";
    me->updatePosition(410, 500);  // moved by someone else: a new search
    // Three frames but one search: the first frame sees the new position, and the other two find
    // nothing changed.
    eng::headless::stepFrames(3);
    EXPECT_EQ(g_searches, 1);
}

TEST_F(MinimapWindow, TheOwnMarkerFollowsTheRoleAndTheViewKeepsItAtMidHeightWithinRange) {
    // 1360 x 1000: scale 0.5, content 500 high in a 360-high view: offsets from -140 to 0.
    enterOpenMap(8201, 1360, 1000, 200, 500);
    ASSERT_NE(open(), nullptr);
    // The wanted offset is 180, half the view, minus the marker's height. At y 50 the marker is at
    // 475, and 180 - 475 = -295 is raised to -140; at y 950 it is at 25, and 155 is lowered to 0.
    // At y 361 the result -139.5 is cut toward zero to -139.
    struct Case {
        const char* what;
        int x, y;
        float offset;
    } cases[] = {
        {"middle: 180 - 250", 200, 500, -70},
        {"near the top: clamped to the minimum", 300, 50, -140},
        {"near the bottom: clamped to 0", 400, 950, 0},
        {"just inside: 180 - 319.5 truncated", 1000, 361, -139},
    };
    for (const Case& c : cases) {
        me->updatePosition(c.x, c.y);
        // Two frames are run so that the view has scrolled and the marker has been drawn at its
        // new place, as in open().
        eng::headless::stepFrames(2);
        const eng::Vec2 marker = minimap()->getOwnMarker()->getPosition();
        EXPECT_FLOAT_EQ(marker.x, c.x * 0.5f) << c.what;
        EXPECT_FLOAT_EQ(marker.y, (1000 - c.y) * 0.5f) << c.what;
        EXPECT_FLOAT_EQ(viewOffsetY(), c.offset) << c.what;
        const std::vector<const eng::DrawRecord*> own = quadsOf("gui/minimap_female.png");
        ASSERT_EQ(own.size(), 1u);
    }
}

TEST_F(MinimapWindow, ADragStopsFollowingUntilTheNextTapInsideTheMap) {
    enterOpenMap(8201, 1360, 1000, 200, 500);
    ASSERT_NE(open(), nullptr);
    // Known start: the marker is at 250, so the offset is 180 - 250 = -70. The drag must change
    // it.
    ASSERT_FLOAT_EQ(viewOffsetY(), -70);
    const eng::Vec2 inView = screenOfLayer(eng::Vec2(300, 250));
    eng::headless::drag(inView, inView + eng::Vec2(0, 40));
    eng::headless::step();
    EXPECT_FALSE(minimap()->isFollowing());
    // Where exactly the drag leaves the view is not fixed here; the value is stored, and later
    // checks ask only that it stays the same.
    const float dragged = viewOffsetY();
    EXPECT_NE(dragged, -70);
    // If the view were still following, this position would put the marker at 50 and the offset at
    // 0, so an unchanged offset shows that it is not.
    me->updatePosition(200, 900);
    eng::headless::stepFrames(3);
    EXPECT_FLOAT_EQ(viewOffsetY(), dragged) << "not following";
    // A tap on the window outside the map does not bring following back either.
    eng::headless::tap(eng::Vec2(20, 20));
    eng::headless::stepFrames(2);
    EXPECT_FLOAT_EQ(viewOffsetY(), dragged);
    tapLayer(eng::Vec2(300, 250));
    eng::headless::stepFrames(2);
    EXPECT_TRUE(minimap()->isFollowing());
    EXPECT_FLOAT_EQ(viewOffsetY(), 0) << "marker at (100, 50) keeps the offset at 0";
}

// ---- buttons -------------------------------------------------------------------------------------------

TEST_F(MinimapWindow, TheWorldMapAndMinimapButtonsToggleTheViewsAndEachOther) {
    enter9001();
    ASSERT_NE(open(), nullptr);
    // A target is set first so that the loop can show that switching views does not clear it.
    tapLayer(eng::Vec2(200, 250));
    const float tx = minimap()->getTargetX();
    // Both toggle buttons stand at this one point and only the visible one reacts, so tapping the
    // same place again and again switches back and forth.
    const eng::Vec2 toggle(k.x - 250, k.y - 205);
    struct Step {
        bool world;
    } steps[] = {{true}, {false}, {true}, {false}};
    for (const Step& s : steps) {
        eng::headless::tap(toggle);
        eng::headless::step();
        EXPECT_EQ(window->getWorldView()->isVisible(), s.world);
        EXPECT_EQ(window->getMinimapButton()->isVisible(), s.world);
        EXPECT_EQ(window->getMinimapView()->isVisible(), !s.world);
        EXPECT_EQ(window->getWorldMapButton()->isVisible(), !s.world);
        // The flags are checked above; this and the next two lines check that the frame's drawing
        // agrees with them.
        EXPECT_EQ(quadsOf("gameui/worldmap.jpg").empty(), !s.world);
        EXPECT_EQ(textOf("小地图") != nullptr, s.world);
        EXPECT_EQ(textOf("世界地图") != nullptr, !s.world);
        EXPECT_FLOAT_EQ(minimap()->getTargetX(), tx) << "the target survives the toggle";
    }
}

TEST_F(MinimapWindow, FlyHomeSendsTheRequestWithTheHallWordAndTheWindowStays) {
    enter9001();
    ASSERT_NE(open(), nullptr);
    LoopbackPeer peer;
    NetManager::g_connect("127.0.0.1", peer.port());
    // The connection is made over a real local socket and takes time, so the test waits for state
    // 2 before pressing the button.
    ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    eng::headless::tap(eng::Vec2(k.x + 262, k.y - 205));
    ASSERT_TRUE(peer.waitForFrames(1));
    // The whole frame is compared, code and body: a 16-bit 0 followed by a 32-bit 1.
    EXPECT_EQ(peer.frames()[0], LoopbackPeer::frame(0x100F, WireBytes().u16(0).i32(1).str()));
    eng::headless::step();
    // The request alone must not close the window, even after another frame.
    EXPECT_EQ(MinimapScene::getInstance(), window);
    EXPECT_NE(window->getParent(), nullptr);
}

TEST_F(MinimapWindow, CloseRemovesTheWindowAndTheRoleKeepsWalking) {
    enter9001();
    ASSERT_NE(open(), nullptr);
    tapLayer(eng::Vec2(300, 250));
    ASSERT_TRUE(me->isMoving());
    eng::headless::tap(eng::Vec2(k.x + 330, k.y + 210));
    eng::headless::step();
    EXPECT_EQ(MinimapScene::getInstance(), nullptr);
    EXPECT_EQ(MinimapLayer::getInstance(), nullptr);
    // The position is noted after the window has gone, so the movement seen below cannot have come
    // from it.
    const int x = me->getX(), y = me->getY();
    eng::headless::stepFrames(10);
    EXPECT_TRUE(me->isMoving());
    EXPECT_NE(std::make_pair(me->getX(), me->getY()), std::make_pair(x, y));
}

// ---- the window and what lies below ----------------------------------------------------------------

TEST_F(MinimapWindow, TheWindowClaimsEveryTouchNothingReachesTheMapOrTheStatusDisplay) {
    enter9001();
    ASSERT_NE(open(), nullptr);
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    // Both counts are taken with the window already open. A tap that got through could add a
    // second window to the running scene or a tap mark to the role layer.
    const size_t children = running->getChildrenCount();
    const size_t roles = scene->getRoleLayer()->getChildrenCount();
    struct Case {
        const char* what;
        eng::Vec2 at;
    } cases[] = {
        {"the map left of the frame", {40, k.y}},
        {"the map above the frame", {k.x, k.y + 260}},
        {"the status display's map name", {VisibleRect::right().x - 102, VisibleRect::top().y - 25}},
        {"the frame's border", {k.x - 345, k.y}},
    };
    for (const Case& c : cases) {
        eng::headless::tap(c.at);
        // Two frames give a touch that slipped through time to show its effect before the checks.
        eng::headless::stepFrames(2);
        EXPECT_FALSE(me->isMoving()) << c.what;
        EXPECT_EQ(running->getChildrenCount(), children) << c.what << ": no second window";
        EXPECT_EQ(scene->getRoleLayer()->getChildrenCount(), roles) << c.what << ": no tap mark";
        EXPECT_EQ(MinimapScene::getInstance(), window) << c.what;
    }
    // Without the window the first tap walks: the cases do reach the map otherwise.
    window->onClickClose(nullptr);
    eng::headless::step();
    eng::headless::tap(cases[0].at);
    eng::headless::step();
    EXPECT_TRUE(me->isMoving());
}

TEST_F(MinimapWindow, AMapChangeUnderTheOpenWindowLeavesItDrawingNothingAndIgnoringTaps) {
    enter9001();
    addNpc(5, 560, 600, "老者");
    ASSERT_NE(open(), nullptr);
    tapLayer(eng::Vec2(300, 250));
    eng::headless::step();
    ASSERT_FALSE(routeLines().empty());
    // The role is stopped so that isMoving at the later check can be true only if the tap after
    // the map change was accepted.
    me->stopMove();
    // The map layer takes another map while the window is up: the old map leaves the scene.
    scene->getMapLayer()->initWithParam(9002, 9002, 0, 0, getStringCopy("other"), 0, 0, nullptr);
    eng::headless::stepFrames(3);
    EXPECT_TRUE(routeLines().empty());
    EXPECT_TRUE(quadsOf("gui/minimap_female.png").empty());
    // The window still stands and receives the tap, but its map has left the scene, so the tap
    // must not start a walk on the new one.
    tapLayer(eng::Vec2(200, 250));
    eng::headless::step();
    EXPECT_FALSE(me->isMoving());
    // The main role gone: the same.
    window->onClickClose(nullptr);
    eng::headless::step();
    enter9001();
    ASSERT_NE(open(), nullptr);
    tapLayer(eng::Vec2(300, 250));
    // The fixture's me must not be used after this call, which is why the rest of the test looks
    // at the drawing only.
    GlobalData::freeMainRole();
    eng::headless::stepFrames(2);
    EXPECT_TRUE(routeLines().empty());
    EXPECT_TRUE(quadsOf("gui/minimap_female.png").empty());
    // There is no role left to check; the point of this tap and the frame after it is that they
    // run through without one.
    tapLayer(eng::Vec2(200, 250));
    eng::headless::step();
}

TEST_F(MinimapWindow, AnEnterGameMessageUnderTheOpenWindowLeavesNoDanglingRead) {
    support::EnterGameBody first = support::EnterGameBody::heroOn9002();
    // The ready-made message is for map 9002, so it is changed to 9001 to make the second message
    // a real change of map.
    first.mapId = first.resId = 9001;
    first.x = 400;
    first.y = 600;
    const std::string b1 = first.body(0, 0);
    // The message goes through the parser as one from the server would, instead of through
    // enterMap, so the scene is reached by curGameScene and not by the fixture's member.
    velmora_msgParse(0x1002, b1.data(), static_cast<long>(b1.size()));
    eng::headless::stepFrames(2);
    ASSERT_TRUE(GameScene::isSceneMapReady());
    GameScene::curGameScene->getUILayer()->onClickMinimap(nullptr);
    eng::headless::step();
    // The helpers work on the fixture's window, so the one the button opened is stored there
    // before tapLayer is used.
    window = MinimapScene::getInstance();
    ASSERT_NE(window, nullptr);
    tapLayer(eng::Vec2(300, 250));
    // The hero has to be walking before the second message; otherwise the later check for standing
    // still would prove nothing.
    ASSERT_TRUE(GlobalData::getMainRole()->isMoving());
    const std::string b2 = support::EnterGameBody::heroOn9002().body(0, 0);
    velmora_msgParse(0x1002, b2.data(), static_cast<long>(b2.size()));
    // Before the new scene replaces the old: taps on the old window are ignored.
    tapLayer(eng::Vec2(200, 250));
    // The main role is asked for again instead of being held in a variable, because the second
    // message may have put another one in its place.
    EXPECT_FALSE(GlobalData::getMainRole()->isMoving());
    // The old window is not touched after these frames: it goes with the old scene, and the new
    // map is read through the new current scene.
    eng::headless::stepFrames(3);
    EXPECT_EQ(MinimapScene::getInstance(), nullptr) << "the window went with the old scene";
    EXPECT_EQ(GameScene::curGameScene->getMapLayer()->getMapId(), 9002);
}
