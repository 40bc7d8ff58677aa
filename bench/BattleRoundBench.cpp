// The battle screen with twenty fighters on the generated map 9001: one frame of the command
// phase (the baseline), one frame of a 127-action round played at animation speed (every
// fighter strikes in turn; its mean and worst frame), the decoding of that round's body, and
// finishing the same round at once (as after the server's quick finish), decoding aside.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_battle.h"
#include "Net/velmora_battleHandlers.h"
#include "Net/velmora_msgParse.h"
#include "Net/velmora_protocal.h"
#include "Scene/BattleLayer.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Util/Utils.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "support/BattleScript.h"

namespace {
using support::BattleRound;
using support::BattleScript;
using support::RoundState;

// Game uptime taken from the director's total time times 1000, so a total of 1.5 reads as 1500.
// Timers that use it follow the stepped frames and not the wall clock, however fast the benchmark
// runs.
unsigned frameClock() { return static_cast<unsigned>(eng::Director::getInstance()->getTotalTime() * 1000.0); }

void parse(unsigned short code, const std::string& body) {
    velmora_msgParse(code, body.data(), static_cast<long>(body.size()));
}

// Fills slots 0 to 19. Slot 15 carries the hero's id, which World also gives to the main role; the
// others get 100 plus their slot. The looks repeat every six slots, so slot 7 has the same look as
// slot 1.
BattleScript twentyFighters() {
    BattleScript b;
    const char* looks[] = {"xzn", "xzv", "mzn", "mzv", "rzn", "rzv"};
    for (int s = 0; s < 20; ++s) {
        support::BattleFighter f{s == 15 ? BattleScript::kHeroId : 100 + s, s, looks[s % 6], "战士"};
        f.maxHp = 100000;
        f.hp = 100000;
        b.fighters.push_back(f);
    }
    return b;
}

// Every fighter in turn strikes a fighter of the other side, three targets hit, four changes.
BattleRound bigRound() {
    BattleRound r;
    for (int i = 0; i < 127; ++i) {
        // The sides are slots 0 to 9 and 10 to 19, and adding 10 modulo 20 gives the opposite
        // slot. Action 25 has actor 5 and foe 15.
        const int actor = i % 20, foe = (actor + 10) % 20;
        // The second and third targets wrap within the foe's own ten slots: for actor 9 the foe is
        // 19 and the others are 10 and 11.
        support::RoundAction a{actor, "", 1, "", {{foe, 1}, {(foe + 1) % 10 + (foe / 10) * 10, 1}, {(foe + 2) % 10 + (foe / 10) * 10, 2}}, {}};
        // The value falls slowly, down to 100000 - 1260 - 3 = 98737 in the last action, and so
        // stays far from zero for the whole round.
        for (int k = 0; k < 4; ++k) a.states.push_back(RoundState::change((foe + k) % 20, 0, 100000 - i * 10 - k, 50));
        r.actions.push_back(a);
    }
    return r;
}

// Opens the battle for a benchmark and takes it down again. The constructor changes state outside
// the object, such as the uptime source, the main role and the director's scene, so two Worlds
// must not be alive at once.
struct World {
    GameScene* scene = nullptr;
    World() {
#ifdef VELMORA_PLACEHOLDERS
        eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
#endif
        // The protocol set-up and the uptime source come first, before the scene is made and a
        // message is parsed.
        velmora_protocal_init();
        tiq_setUptimeSource(&frameClock);
        GlobalData::setCurLine(2);
        scene = GameScene::create();
        scene->getMapLayer()->initWithParam(9001, 9001, 0, 0, getStringCopy("bench"), 0, 0, nullptr);
        eng::Director::getInstance()->runWithScene(scene->getScene());
        auto* me = new VelmoraRole;
        me->roleId = BattleScript::kHeroId;
        me->isMainRole = 1;
        me->lookType = getStringCopy("xzn");
        me->initRoleAni();
        GlobalData::setMainRole(me);
        scene->getRoleLayer()->setMe(me);
        // The scene runs one frame before the battle-start message arrives and one after it, so
        // that this opening work stays out of the timed loops.
        eng::headless::step();
        parse(0x1202, twentyFighters().body());
        eng::headless::step();
    }
    // Undoes the constructor's global changes, so that the next benchmark starts from a fresh
    // scene with the default uptime source.
    ~World() {
        velmora_freePendingPkRound();
        GlobalData::freeMainRole();
        eng::Director::getInstance()->reset();
        tiq_setUptimeSource(nullptr);
    }
    // Looks the layer up in the scene on each call instead of keeping a pointer to it.
    BattleLayer* battle() const { return velmora_findBattleLayer(scene); }
};

// The library reports a mean over the iterations, so the slowest frame is tracked by hand with a
// steady clock and added as a counter in microseconds.
void BM_BattleCommandFrame20(benchmark::State& state) {
    World w;
    double worst = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        eng::headless::step();
        worst = std::max(worst, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        // The time-out would end the command phase: keep the round fresh.
        w.battle()->roundStartTick = static_cast<int32_t>(tiq_getUptime());
    }
    state.counters["worst_us"] = worst;
}
// Without a Unit setting the mean is shown in nanoseconds while worst_us is in microseconds: 2500
// ns compares with 2.5.
BENCHMARK(BM_BattleCommandFrame20);

void BM_BattleRound127Frame(benchmark::State& state) {
    World w;
    const std::string body = bigRound().body();
    double worst = 0;
    for (auto _ : state) {
        // True on the first iteration and again whenever the round has played out, so the number
        // of iterations does not have to match the length of a round.
        if (w.battle()->velmora_curPkState != BattleLayer::PK_STATE_PLAYING) {
            // Decoding and starting a round is kept out of the mean by the pause, and out of the
            // worst frame because t0 is taken afterwards.
            state.PauseTiming();
            parse(0x1206, body);
            state.ResumeTiming();
        }
        auto t0 = std::chrono::steady_clock::now();
        eng::headless::step();
        worst = std::max(worst, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["worst_us"] = worst;
}
BENCHMARK(BM_BattleRound127Frame);

// Needs no World, since only the bytes are decoded. The allocation and the release of the message
// are part of the measured time.
void BM_BattleRound127Decode(benchmark::State& state) {
    const std::string body = bigRound().body();
    for (auto _ : state) {
        auto* r = static_cast<Velmora_Protocal_3_3*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_3_3)));
        // Keeps the compiler from discarding the result of the call.
        benchmark::DoNotOptimize(velmora_receive_3_3(body.data(), static_cast<long>(body.size()), r));
        velmora_free_3_3(r);
    }
}
BENCHMARK(BM_BattleRound127Decode);

void BM_BattleRound127QuickPlay(benchmark::State& state) {
    World w;
    const std::string body = bigRound().body();
    for (auto _ : state) {
        // Decoding the body and readying the battle are not timed; the clock runs from
        // initPkRoundAttack until the round is over.
        state.PauseTiming();
        auto* r = static_cast<Velmora_Protocal_3_3*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_3_3)));
        velmora_receive_3_3(body.data(), static_cast<long>(body.size()), r);
        BattleLayer* battle = w.battle();
        // The same body is used in each iteration, so its round number is replaced by the one the
        // battle is at now.
        r->round = battle->curRound;
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        state.ResumeTiming();
        // The message is handed to the battle here and is not freed by this function.
        battle->initPkRoundAttack(r);
        // A quick play finishes at most 100 actions a step; the rest takes one more.
        while (battle->velmora_curPkState == BattleLayer::PK_STATE_PLAYING) {
            // At 100 actions a step, the 127 of this round take 100 in the first step and the
            // remaining 27 in the next.
            battle->setPkAniOverNow();
            battle->playRoundAttack0();
        }
    }
}
BENCHMARK(BM_BattleRound127QuickPlay);

} // namespace
