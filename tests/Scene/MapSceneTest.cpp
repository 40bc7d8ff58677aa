// The map scene and its role layer as the messages drive them.
#include <gtest/gtest.h>

#include <climits>

#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/LoadingLayer.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Scene.h"

namespace {
VelmoraRole* player(int id, int y) {
    auto* r = new VelmoraRole;
    r->roleId = id;
    r->updatePosition(0, y);
    return r;
}
} // namespace

TEST(MapScene, CurrentSceneLivesAsLongAsItsLayer) {
    {
        eng::RefPtr<GameScene> scene(GameScene::create());
        EXPECT_EQ(GameScene::curGameScene, scene.get());
        EXPECT_FALSE(GameScene::isSceneMapReady()) << "no map before initWithParam";
        scene->getMapLayer()->initWithParam(3, 1003, 0, 0, getStringCopy("t"), 0, 0, nullptr);
        EXPECT_TRUE(GameScene::isSceneMapReady());
        eng::headless::step();
    }
    eng::headless::step();
    EXPECT_EQ(GameScene::curGameScene, nullptr);
    EXPECT_FALSE(GameScene::isSceneMapReady());
}

TEST(MapScene, RolesAreKeptOnePerIdAndOrderedByTheirY) {
    eng::RefPtr<GameScene> scene(GameScene::create());
    GameSceneRoleLayer* roles = scene->getRoleLayer();
    roles->addRole(player(1, 300));
    roles->addRole(player(2, 100));
    auto* npc = new VelmoraNpcRole;
    npc->roleId = 1;
    npc->taskState = 2;
    npc->updatePosition(0, 500);
    roles->addNpc(npc);
    EXPECT_EQ(roles->getRoleById(1)->getY(), 300);
    EXPECT_EQ(roles->getNpcById(1), npc) << "an NPC with a player's id is another role";
    EXPECT_EQ(npc->getTaskIcon(), "gui/fh_wh.png");
    roles->addRole(player(1, 50));
    EXPECT_EQ(roles->getChildrenCount(), 3u);
    EXPECT_EQ(roles->getRoleById(1)->getY(), 50);
    EXPECT_EQ(roles->getChildren().front(), roles->getRoleById(1)) << "the highest role is drawn first";
    VelmoraRole* me = player(9, 10);
    roles->setMe(me);
    EXPECT_EQ(roles->getRoleById(9), me) << "the main role is a player";
    roles->delRole(9);
    EXPECT_EQ(roles->getMe(), nullptr);
    roles->delNpc(1);
    EXPECT_EQ(roles->getNpcById(1), nullptr);
    EXPECT_NE(roles->getRoleById(1), nullptr);
    npc = new VelmoraNpcRole;
    npc->updateNpcTaskState(7);
    EXPECT_EQ(npc->getTaskIcon(), "");
}

// The server's y grows downwards; any y it sends, the extremes included, is shown mirrored.
TEST(MapScene, RolesAreShownAtTheirMirroredYForEveryServerY) {
    eng::RefPtr<GameScene> scene(GameScene::create());
    GameSceneRoleLayer* roles = scene->getRoleLayer();
    const int ys[] = {0, 240, -7, INT_MAX, INT_MIN};
    int id = 1;
    for (int y : ys) {
        roles->addRole(player(id, y));
        EXPECT_FLOAT_EQ(roles->getRoleById(id)->getPosition().y, -static_cast<float>(y)) << "y " << y;
        ++id;
    }
}

TEST(MapScene, EffectsAreReplacedWholeAndTheCallerKeepsItsArray) {
    eng::RefPtr<GameScene> scene(GameScene::create());
    GameSceneMapLayer* map = scene->getMapLayer();
    char a[] = "a", b[] = "b";
    VelmoraMapEffect two[] = {{1, 2, a}, {3, 4, b}};
    map->setMapEffect(2, two);
    map->setMapEffect(1, two + 1);
    ASSERT_EQ(map->getEffectLayer()->getChildrenCount(), 1u);
    EXPECT_EQ(map->getEffectLayer()->getChildren()[0]->getName(), "b");
    EXPECT_FLOAT_EQ(map->getEffectLayer()->getChildren()[0]->getPositionX(), 3);
}

TEST(LoadingCover, AdvancesByItselfOnlyWhenFakeAndClosesTheCurrentOne) {
    eng::Scene* s = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(s);
    LoadingLayer* cover = LoadingLayer::create();
    s->addChild(cover);
    eng::headless::stepFrames(10);
    EXPECT_EQ(cover->getPercent(), 0);
    cover->setFake(true);
    eng::headless::stepFrames(150);
    EXPECT_EQ(cover->getPercent(), 100);
    LoadingLayer::close();
    eng::headless::step();
    EXPECT_EQ(LoadingLayer::getInstance(), nullptr);
    LoadingLayer::close();  // none: nothing
}
