// One frame of the battle screen against a plain baseline, in the same run. The battle:
// twenty fighters opened by the battle-start message, each with its HP and MP bars and all
// six status loops (sealed, fainted, frozen, HP, attack and defence raised), the hero
// panel, the round plate and the countdown. The baseline: the same twenty looks as bare
// frame animations, plus plain sprites - either as many as the fighters, or enough that the
// baseline holds as many nodes as the battle (the counters "nodes"). One frame is
// one eng::headless::step of 1/60 s: actions, the visit and the drawing records.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "Common/GlobalData.h"
#include "Model/VelmoraBattleRole.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_msgParse.h"
#include "Scene/BattleLayer.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Util/AnimationRole.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "support/BattleScript.h"

namespace {

constexpr const char* kLooks[] = {"xzn", "xzv", "mzn", "mzv", "rzn", "rzv"};
constexpr int kAllLoops = 1 | 2 | 4 | 16 | 32 | 64;  // every status with a loop; not dead

bool resources(benchmark::State& state) {
#ifdef VELMORA_PLACEHOLDERS
    eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
    benchsupport::stderrToAFile();
    return true;
#else
    state.SkipWithError("no generated looks in this build");
    return false;
#endif
}

int countNodes(const eng::Node* n) {
    int c = 1;
    for (const eng::Node* child : n->getChildren()) c += countNodes(child);
    return c;
}

// A running game scene on map 9001 with the main role (id 1) on line 2.
GameScene* gameScene() {
    GlobalData::setCurLine(2);
    GameScene* scene = GameScene::create();
    scene->getMapLayer()->initWithParam(9001, 9001, 0, 0, getStringCopy("bench"), 0, 0, nullptr);
    eng::Director::getInstance()->runWithScene(scene->getScene());
    auto* me = new VelmoraRole;
    me->roleId = support::BattleScript::kHeroId;
    me->isMainRole = 1;
    me->lookType = getStringCopy("xzn");
    me->initRoleAni();
    GlobalData::setMainRole(me);
    scene->getRoleLayer()->setMe(me);
    return scene;
}

support::BattleScript twentyFighters() {
    support::BattleScript b;
    b.ownSlot = 15;
    for (int s = 0; s < 20; ++s) {
        support::BattleFighter f{s == 15 ? support::BattleScript::kHeroId : 100 + s, s, kLooks[s % 6], "战士"};
        f.status = kAllLoops;
        f.hp = 60;
        f.mp = 20;
        if (s == 15) f.skills[0] = {{50, "烈火", "jn_fire.png", 20}};
        b.fighters.push_back(f);
    }
    return b;
}

void BM_BattleFrame(benchmark::State& state) {
    if (!resources(state)) return;
    GameScene* scene = gameScene();
    const std::string body = twentyFighters().body();
    velmora_msgParse(0x1202, body.data(), static_cast<long>(body.size()));
    BattleLayer* battle = dynamic_cast<BattleLayer*>(scene->getChildByTag(GameScene::kBattleLayerTag));
    if (!battle || !battle->getChildByTag(BattleLayer::kManPanelTag)) {
        state.SkipWithError("the battle did not open");
        return;
    }
    eng::headless::step();
    for (auto _ : state) eng::headless::step(1.0f / 60);
    int fighters = 0;
    for (int s = 0; s < 20; ++s) fighters += battle->getRoleByPos(s) != nullptr;
    state.counters["fighters"] = fighters;
    state.counters["nodes"] = countNodes(battle);
    GlobalData::freeMainRole();
    eng::Director::getInstance()->reset();
    BattleLayer::resetStatics();
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMicrosecond);

// The baseline: the twenty looks standing in a row, plus plain sprites.
void BM_BattleBaselineFrame(benchmark::State& state) {
    if (!resources(state)) return;
    GameScene* scene = gameScene();
    const int sprites = static_cast<int>(state.range(0));
    eng::Node* layer = eng::Node::create();
    scene->getScene()->addChild(layer, 10);
    for (int s = 0; s < 20; ++s) {
        AnimationRole* body = VelmoraRole::createRoleActionByType(kLooks[s % 6]);
        if (!body) {
            state.SkipWithError("no look animation");
            return;
        }
        body->setPosition(100 + 40 * s, 100 + 15 * s);
        body->play("stand_1", 1);
        layer->addChild(body, 540 - 15 * s);
    }
    for (int i = 0; i < sprites; ++i) {
        eng::Sprite* plain = eng::Sprite::create("gui/btn_xiaoyuan.png");
        if (!plain) plain = eng::Sprite::create();
        plain->setPosition(static_cast<float>(20 + (i * 37) % 920), static_cast<float>(20 + (i * 53) % 500));
        layer->addChild(plain);
    }
    eng::headless::step();
    for (auto _ : state) eng::headless::step(1.0f / 60);
    state.counters["nodes"] = countNodes(layer);
    GlobalData::freeMainRole();
    eng::Director::getInstance()->reset();
}
// 20: as many sprites as fighters; 518: as many nodes in all as the battle (559).
BENCHMARK(BM_BattleBaselineFrame)->Arg(20)->Arg(518)->Unit(benchmark::kMicrosecond);

} // namespace
