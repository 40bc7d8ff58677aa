// The game scene, the map layer's pictures, doors and camera, and setting the map aside.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Net/velmora_chat.h"
#include "Util/AnimationRole.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "eng/Sprite.h"
#include "eng/TextureCache.h"
#include "Scene/GameSceneUILayer.h"
#include "support/MapWorldFixture.h"
#include "support/TempDir.h"

using support::MapWorldTest;

namespace {
// Adds grids of chosen sizes to the maps the base fixture can enter. The tests rely on the size of
// two of those: 9001 is 1600 x 1200 and 9002 is 3000 x 2000.
class MapCamera : public MapWorldTest {
protected:
    // A grid file "map/<res>.bound" of the pixel size in a directory searched first.
    void writeGrid(int res, int w, int h) {
        std::filesystem::create_directories(dir.file("map"));
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before enterMap() looks for it. Width and height come first.
        std::ofstream(dir.file("map/" + std::to_string(res) + ".bound")) << w << "," << h << ",10,10,2,2,0,0,0,0";
        eng::FileUtils::getInstance()->addSearchPath(dir.path(), true);
    }
    testsupport::TempDir dir;
};

// The i-th child in the order of adding, or null when it is not a sprite. i must be below the
// number of children, so callers check the count first.
eng::Sprite* quarter(eng::Sprite* background, int i) { return dynamic_cast<eng::Sprite*>(background->getChildren()[i]); }
} // namespace

// Map points count y from the top, the camera's centre from the bottom. On the 3000 x 2000 map the
// centre stays within 480 to 2520 and 270 to 1730. For (100, 100), y becomes 1900 and is cut to
// 1730, and the map node moves to (480 - 480, 270 - 1730) = (0, -1460).
TEST_F(MapCamera, TheCameraCentresOnTheMapPointClampedToTheEdges) {
    enterMap(9002, 9002);
    struct Case {
        int x, y;
        int cx, cy;
        eng::Vec2 node;
    } cases[] = {
        {100, 100, 480, 1730, {0, -1460}},
        {2900, 1900, 2520, 270, {-2040, 0}},
        {1500, 1000, 1500, 1000, {-1020, -730}},
        {-50, 5000, 480, 270, {0, 0}},
    };
    for (const Case& c : cases) {
        scene->getMapLayer()->setViewPos(c.x, c.y);
        EXPECT_EQ(scene->getScreenCenterX(), c.cx) << c.x << "," << c.y;
        EXPECT_EQ(scene->getScreenCenterY(), c.cy) << c.x << "," << c.y;
        EXPECT_EQ(scene->getMapLayer()->getMap()->getPosition(), c.node) << c.x << "," << c.y;
    }
    // A map narrower than the screen meets the screen's right edge.
    writeGrid(8100, 600, 400);
    enterMap(8100, 8100);
    scene->getMapLayer()->setViewPos(10, 10);
    // At 600 pixels wide the limits cross: at least 480, at most 120. The upper one wins, so the
    // map covers the screen from x 360 to 960. The height of 400 likewise gives 130.
    EXPECT_EQ(scene->getScreenCenterX(), 600 - 480);
    EXPECT_EQ(scene->getScreenCenterY(), 400 - 270);
}

// Flip 1 mirrors left to right, 2 top to bottom, 3 both. The value is compared as a whole and not
// bit by bit: 5 contains the bit of 1, yet mirrors nothing.
TEST_F(MapCamera, LargeMapsAreDrawnInFourQuartersAndFlipsMirrorThePicture) {
    enterMap(9002, 9002, 3);
    VelmoraMap* map = scene->getMapLayer()->getMap();
    eng::Sprite* bg = map->getBackground();
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->getParent(), map);
    EXPECT_EQ(bg->getAnchorPoint(), eng::Vec2(0, 0));
    EXPECT_TRUE(bg->isFlippedX());
    EXPECT_TRUE(bg->isFlippedY());
    ASSERT_EQ(bg->getChildrenCount(), 4u);
    // Added _1, _2, _3, _4: top left, top right, bottom left, bottom right, each 1500 x 1000.
    const eng::Vec2 at[4] = {{0, 1000}, {1500, 1000}, {0, 0}, {1500, 0}};
    // Positions count from the bottom left corner, so the two top quarters, added first, are the
    // ones at y 1000.
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(quarter(bg, i), nullptr);
        EXPECT_EQ(quarter(bg, i)->getPosition(), at[i]) << i;
        EXPECT_EQ(quarter(bg, i)->getAnchorPoint(), eng::Vec2(0, 0));
        EXPECT_EQ(quarter(bg, i)->getContentSize(), eng::Size(1500, 1000));
    }
    struct Case {
        int flip;
        bool x, y;
    } flips[] = {{0, false, false}, {1, true, false}, {2, false, true}, {5, false, false}};
    for (const Case& c : flips) {
        enterMap(9001, 9001, c.flip);
        eng::Sprite* one = scene->getMapLayer()->getMap()->getBackground();
        EXPECT_EQ(one->getChildrenCount(), 0u) << "1600 x 1200: one picture";
        EXPECT_EQ(one->getContentSize(), eng::Size(1600, 1200));
        EXPECT_EQ(one->isFlippedX(), c.x) << c.flip;
        EXPECT_EQ(one->isFlippedY(), c.y) << c.flip;
    }
}

// A map is split when either side is over 2000, so 2001 x 100 is drawn in four parts although it
// is small in area.
TEST_F(MapCamera, TwoThousandPixelsIsOnePictureAndOneMoreIsFour) {
    struct Case {
        int res, w, h;
        size_t quarters;
    } cases[] = {{8201, 2000, 2000, 0}, {8202, 2001, 100, 4}, {8203, 100, 2001, 4}};
    for (const Case& c : cases) {
        writeGrid(c.res, c.w, c.h);
        // A new capture for each case, begun before the map is entered, so the counts belong to
        // this map alone.
        eng::LogCapture log;
        enterMap(c.res, c.res);
        eng::Sprite* bg = scene->getMapLayer()->getMap()->getBackground();
        ASSERT_NE(bg, nullptr) << c.res;
        EXPECT_EQ(bg->getChildrenCount(), 0u) << "every picture is missing: the parts stay empty";
        EXPECT_EQ(log.count("missing"), c.quarters ? 4u : 1u) << c.res;
        // With quarters the third part must be asked for exactly once; without them there is just
        // one picture name to report.
        EXPECT_EQ(log.count(c.quarters ? "_3.jpg" : ".jpg"), 1u) << c.res;
        // Hiding and showing a map without pictures still works.
        scene->hide();
        EXPECT_EQ(bg->getOpacity(), 164);
        scene->show();
        EXPECT_EQ(bg->getOpacity(), 255);
    }
}

// The window of a door at (500, 300) takes x from 431 to 569 and y from 331 to 413, with y growing
// downwards. Its limits at 70 to either side, 30 below and 114 below are themselves outside.
TEST_F(MapCamera, DoorWindowsLieBelowTheDoorAnimation) {
    enterMap(9001, 9001);
    char door[] = "e_door", other[] = "e_mouse";
    // The other effect comes first, so the door is child 1, and passing a count of 1 later leaves
    // the door out. Its own place at (900, 900) makes (900, 950) a point just below an effect that
    // is no door.
    VelmoraMapEffect fx[] = {{900, 900, other}, {500, 300, door}};
    GameSceneMapLayer* layer = scene->getMapLayer();
    layer->setMapEffect(2, fx);
    eng::Node* node = layer->getMap()->getAnimationNode();
    ASSERT_EQ(node->getChildrenCount(), 2u);
    EXPECT_EQ(node->getLocalZOrder(), layer->getMap()->getLocalZOrder() + 1);
    auto* d = dynamic_cast<AnimationRole*>(node->getChildren()[1]);
    ASSERT_NE(d, nullptr);
    // Nodes count y from the bottom, so 300 from the top of a map 1200 high becomes 900.
    EXPECT_EQ(d->getPosition(), eng::Vec2(500, 1200 - 300));
    EXPECT_EQ(d->getCurrentAction(), "show");
    EXPECT_GT(d->getLoop(), 0) << "looping";
    struct Case {
        int x, y;
        bool hit;
    } cases[] = {{569, 331, true},  {570, 331, false}, {431, 331, true},  {430, 331, false}, {500, 330, false},
                 {500, 413, true},  {500, 414, false}, {900, 950, false}, {500, 372, true}};
    for (const Case& c : cases) EXPECT_EQ(layer->isTransportPoint(c.x, c.y), c.hit) << c.x << "," << c.y;
    // A new list replaces the old one whole; the caller keeps its array.
    layer->setMapEffect(1, fx);
    EXPECT_EQ(node->getChildrenCount(), 1u);
    EXPECT_FALSE(layer->isTransportPoint(500, 372));
}

// Hiding takes the animations, the roles and the status display out of the tree but must keep them
// alive, since show() puts the same objects back. A repeated hide() must not need a second show().
TEST_F(MapCamera, HideTwiceThenShowOnceRestoresTheMapWorld) {
    enterMap(9001, 9001);
    char door[] = "e_door";
    VelmoraMapEffect fx{500, 300, door};
    scene->getMapLayer()->setMapEffect(1, &fx);
    VelmoraMap* map = scene->getMapLayer()->getMap();
    eng::Node* animations = map->getAnimationNode();
    GameSceneRoleLayer* roles = scene->getRoleLayer();
    GameSceneUILayer* ui = scene->getUILayer();
    eng::LogCapture log;
    scene->hide();
    scene->hide();
    // Each call logs its name, and the one real change logs a "set" line that contains the same
    // name: 2 + 1 = 3.
    EXPECT_EQ(log.count("GameScene::hide"), 3u) << "two calls and one change";
    EXPECT_EQ(log.count("set GameScene::hide"), 1u);
    EXPECT_EQ(animations->getParent(), nullptr);
    EXPECT_EQ(roles->getParent(), nullptr);
    EXPECT_EQ(ui->getParent(), nullptr);
    EXPECT_EQ(map->getBackground()->getOpacity(), 164);
    EXPECT_EQ(scene->getMapLayer()->getParent(), scene.get()) << "the map stays";
    eng::headless::advance(1.0f);
    scene->show();
    EXPECT_EQ(log.count("set GameScene::show"), 1u);
    EXPECT_EQ(animations->getParent(), map);
    EXPECT_EQ(animations->getChildrenCount(), 1u);
    EXPECT_EQ(map->getBackground()->getOpacity(), 255);
    ASSERT_EQ(roles->getParent(), scene.get());
    ASSERT_EQ(ui->getParent(), scene.get());
    EXPECT_EQ(roles->getLocalZOrder(), 0);
    EXPECT_EQ(ui->getLocalZOrder(), 0);
    EXPECT_EQ(animations->getLocalZOrder(), map->getLocalZOrder() + 1) << "the doors keep their z";
    // Both layers have z 0, so their order among the children decides which is drawn on top.
    // show() must therefore put the roles back before the status display.
    const auto& kids = scene->getChildren();
    EXPECT_LT(std::find(kids.begin(), kids.end(), static_cast<eng::Node*>(roles)),
              std::find(kids.begin(), kids.end(), static_cast<eng::Node*>(ui)))
        << "the status display is drawn above the roles again";
    EXPECT_TRUE(scene->getMapLayer()->isTransportPoint(500, 372)) << "the doors are back";
    scene->show();
    EXPECT_EQ(log.count("set GameScene::show"), 1u);
}

// A new scene is current from its creation, while the old one is still running. The old one leaves
// later and may clear the pointer only if it still points to itself.
TEST_F(MapCamera, TheCurrentSceneFollowsTheSceneThatEntered) {
    GameScene* first = enterMap(9001, 9001);
    EXPECT_TRUE(GameScene::isSceneMapReady());
    // Keeps the first scene alive while it is replaced, so its leaving is tested and not mixed up
    // with its destruction.
    eng::RefPtr<GameScene> keep(first);
    eng::RefPtr<GameScene> second(GameScene::create());
    EXPECT_EQ(GameScene::curGameScene, second.get()) << "made current at once";
    EXPECT_FALSE(GameScene::isSceneMapReady()) << "no map before initWithParam";
    second->getMapLayer()->initWithParam(9002, 9002, 0, 0, getStringCopy("b"), 0, 0, nullptr);
    eng::Director::getInstance()->replaceScene(second->getScene());
    eng::headless::step();
    EXPECT_EQ(GameScene::curGameScene, second.get()) << "the old scene leaving does not clear the new one";
    eng::Director::getInstance()->replaceScene(eng::Scene::create());
    eng::headless::step();
    EXPECT_EQ(GameScene::curGameScene, nullptr);
    EXPECT_FALSE(GameScene::isSceneMapReady());
    scene = nullptr;
}

TEST_F(MapCamera, LeavingDropsUnusedTextures) {
    enterMap(9001, 9001);
    eng::TextureCache* cache = eng::TextureCache::getInstance();
    // The test takes no reference to the picture, so the cache is its only holder and leaving the
    // game scene may drop it.
    ASSERT_NE(cache->addImage("gui/fh_gt.png"), nullptr);
    ASSERT_NE(cache->getTextureForKey("gui/fh_gt.png"), nullptr);
    eng::Director::getInstance()->replaceScene(eng::Scene::create());
    eng::headless::step();
    EXPECT_EQ(cache->getTextureForKey("gui/fh_gt.png"), nullptr);
}

TEST_F(MapCamera, AnEndedPlaybackLetsTheNextClipPlayAtTheNextSecond) {
    enterMap(9001, 9001);
    // The queue is reached through free functions and not through the scene, so ids left by
    // another test would spoil the counts. It is emptied again at the end for the same reason.
    clearAllNewSpeechId();
    addNewSpeechId(5);
    eng::headless::advance(1.1f);
    EXPECT_EQ(velmora_getSpeechIdCount(), 1) << "nothing ended: the queue waits";
    scene->speechDone = true;
    eng::headless::advance(0.5f);
    eng::headless::advance(0.6f);
    EXPECT_FALSE(scene->speechDone);
    EXPECT_EQ(velmora_getSpeechIdCount(), 0) << "one playNewSpeech took the queued id";
    clearAllNewSpeechId();
}
