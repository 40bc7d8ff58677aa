// Round results against a battle that stands on the field: whole rounds, parted rounds,
// quick finishes and battle chat in any order, each followed by frames on the fake clock
// for up to 120 s of game time. No crash, no tracked allocation left, and a playback never
// outlasts those 120 s: state 5 always ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/GlobalData.h"
#include "FuzzSupport.h"
#include "Model/VelmoraRole.h"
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
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "support/BattleScript.h"

namespace {
constexpr unsigned short kCodes[] = {0x1206, 0x1218, 0x121A, 0x1216, 0x120A};
constexpr float kFrame = 0.1f;
constexpr int kMaxFrames = 1200;  // 120 s of game time

unsigned frameClock() { return static_cast<unsigned>(eng::Director::getInstance()->getTotalTime() * 1000.0); }

void parse(unsigned short code, const std::string& body) {
    velmora_msgParse(code, body.data(), static_cast<long>(body.size()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velmora_protocal_init();
    return 0;
}

// Input: messages one after another, each a code byte (an index into the codes above), a
// 16-bit big-endian body length and the body (cut at the end of the input).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    tiq_setUptimeSource(&frameClock);
    GlobalData::setCurLine(2);
    auto* me = new VelmoraRole();
    me->roleId = support::BattleScript::kHeroId;
    me->isMainRole = 1;
    GlobalData::setMainRole(me);
    GameScene* scene = GameScene::create();
    scene->retain();
    scene->getMapLayer()->initWithParam(12, 1, 0, 0, nullptr, 0, 0, nullptr);
    scene->getRoleLayer()->setMe(me);
    eng::Director::getInstance()->runWithScene(scene->getScene());
    eng::headless::step(kFrame);
    parse(0x1202, support::BattleScript::scenario().body());
    size_t pos = 0;
    while (pos + 3 <= size) {
        unsigned short code = kCodes[data[pos] % std::size(kCodes)];
        size_t len = (static_cast<size_t>(data[pos + 1]) << 8) | data[pos + 2];
        pos += 3;
        if (len > size - pos) len = size - pos;
        parse(code, std::string(reinterpret_cast<const char*>(data + pos), len));
        pos += len;
        for (int f = 0; f < kMaxFrames; ++f) {
            BattleLayer* battle = velmora_findBattleLayer(scene);
            if (!battle || battle->velmora_curPkState != BattleLayer::PK_STATE_PLAYING) break;
            eng::headless::step(kFrame);
        }
        if (BattleLayer* battle = velmora_findBattleLayer(scene);
            battle && battle->velmora_curPkState == BattleLayer::PK_STATE_PLAYING)
            std::abort();  // a playback that never ends
    }
    velmora_freePendingPkRound();
    BattleLayer::freeAutoAction();
    GlobalData::freeMainRole();
    scene->release();
    tiq_setUptimeSource(nullptr);
    velmora_protocal_deinit();
    velmora_protocal_init();
    fuzzsupport::endInput();
    return 0;
}
