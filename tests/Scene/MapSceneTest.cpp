// The map scene and its role layer as the messages drive them.
#include <gtest/gtest.h>

#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/GameSceneUILayer.h"
#include "Scene/LoadingLayer.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Scene.h"

namespace {
// Every role from here stands at x 0, so where the layer puts it among its children can depend on
// nothing but the y passed in.
VelmoraRole* player(int id, int y) {
    auto* r = new VelmoraRole;
    r->roleId = id;
    r->updatePosition(0, y);
    return r;
}
} // namespace

TEST(MapScene, CurrentSceneLivesAsLongAsItsLayer) {
    {
        // This reference is the test's own; the inner block exists so that it is dropped before
        // the checks at the end.
        eng::RefPtr<GameScene> scene(GameScene::create());
        EXPECT_EQ(GameScene::curGameScene, scene.get());
        EXPECT_EQ(scene->getParent(), scene->getScene());
        // The map under the roles, the status display above them.
        const auto& layers = scene->getChildren();
        ASSERT_EQ(layers.size(), 3u);
        EXPECT_EQ(layers[0], static_cast<eng::Node*>(scene->getMapLayer()));
        EXPECT_EQ(layers[1], static_cast<eng::Node*>(scene->getRoleLayer()));
        EXPECT_EQ(layers[2], static_cast<eng::Node*>(scene->getUILayer()));
        EXPECT_EQ(layers[0]->getLocalZOrder(), -10);
        EXPECT_EQ(layers[1]->getLocalZOrder(), 0);
        EXPECT_EQ(layers[2]->getLocalZOrder(), 0);
        EXPECT_FALSE(GameScene::isSceneMapReady()) << "no map before initWithParam";
        // Readiness is expected to flip as soon as initWithParam returns, with no frame run in
        // between.
        scene->getMapLayer()->initWithParam(3, 1003, 0, 0, getStringCopy("t"), 0, 0, nullptr);
        EXPECT_TRUE(GameScene::isSceneMapReady());
        eng::headless::step();
    }
    // The block has let go of the scene; one more frame runs before the static pointer must be
    // null, so nothing may rely on it straight after the release.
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
    // The NPC takes the id of player 1 on purpose: players and NPCs are looked up apart, so
    // neither may replace or hide the other.
    npc->roleId = 1;
    npc->taskState = 2;
    npc->updatePosition(0, 500);
    roles->addNpc(npc);
    EXPECT_EQ(roles->getRoleById(1)->getY(), 300);
    EXPECT_EQ(roles->getNpcById(1), npc) << "an NPC with a player's id is another role";
    EXPECT_EQ(npc->getTaskIcon(), "gui/fh_wh.png");
    // Adding id 1 again replaces the first player instead of joining it. Three children remain, at
    // y 50 (player 1), 100 (player 2) and 500 (the NPC), which puts player 1 in front of the list.
    roles->addRole(player(1, 50));
    EXPECT_EQ(roles->getChildrenCount(), 3u);
    EXPECT_EQ(roles->getRoleById(1)->getY(), 50);
    EXPECT_EQ(roles->getChildren().front(), roles->getRoleById(1)) << "the highest role is drawn first";
    VelmoraRole* me = player(9, 10);
    roles->setMe(me);
    EXPECT_EQ(roles->getRoleById(9), me) << "the main role is a player";
    roles->delRole(9);
    EXPECT_EQ(roles->getMe(), me) << "the main role is never removed by its id";
    EXPECT_EQ(roles->getRoleById(9), me);
    // Both an NPC and a player have id 1 here, so the two checks below show that delNpc removes
    // from the NPCs alone.
    roles->delNpc(1);
    EXPECT_EQ(roles->getNpcById(1), nullptr);
    EXPECT_NE(roles->getRoleById(1), nullptr);
    // A new main role takes the old one's place: the old one leaves the layer.
    eng::RefPtr<VelmoraRole> old(me);
    // The reference held in old keeps the replaced role alive, so its parent can still be read
    // after setMe has dropped it.
    VelmoraRole* next = player(10, 20);
    roles->setMe(next);
    EXPECT_EQ(roles->getMe(), next);
    EXPECT_EQ(old->getParent(), nullptr);
    EXPECT_EQ(roles->getRoleById(9), nullptr);
    npc = new VelmoraNpcRole;
    // State 7 has no icon and gives an empty path, where state 2 above gave a picture.
    npc->updateNpcTaskState(7);
    EXPECT_EQ(npc->getTaskIcon(), "");
}

TEST(LoadingCover, AdvancesByItselfOnlyWhenFakeAndClosesTheCurrentOne) {
    eng::Scene* s = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(s);
    LoadingLayer* cover = LoadingLayer::create();
    s->addChild(cover);
    eng::headless::stepFrames(10);
    // Ten frames without setFake leave the percentage at 0: frames alone do not move it.
    EXPECT_EQ(cover->getPercent(), 0);
    cover->setFake(true);
    eng::headless::stepFrames(150);
    EXPECT_EQ(cover->getPercent(), 100);
    LoadingLayer::close();
    eng::headless::step();
    EXPECT_EQ(LoadingLayer::getInstance(), nullptr);
    // Closing with no cover open has to be harmless, because the instance was already null one
    // line earlier.
    LoadingLayer::close();  // none: nothing
}
