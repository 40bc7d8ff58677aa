// Battle-start messages through the dispatcher onto a running game scene with the main role,
// then taps on the battle's cells and on the places of its buttons, with frames between:
// no crash, the fighters' tags unique and within 0-19 after every step, and nothing
// tracked left once the world is taken down.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/GlobalData.h"
#include "FuzzSupport.h"
#include "Model/VelmoraBattleRole.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Net/velmora_battleHandlers.h"
#include "Net/velmora_msgParse.h"
#include "Net/velmora_protocal.h"
#include "Scene/BattleLayer.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/PackageLayer.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Scene.h"

namespace {
// Places of the panels' buttons around the visible centre (480, 270) of 960 x 540: the
// hero panel, the pet panel and both wheels share them; the last is the bottom-right
// button of the one-button menus.
constexpr float kButtons[][2] = {{395, 319}, {395, 221}, {480, 173}, {565, 221}, {565, 319},
                                 {480, 367}, {480, 270}, {900, 40}};

GameScene* buildWorld() {
#ifdef VELMORA_PLACEHOLDERS
    // The engine's reset at the end of each input forgets the search paths.
    eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
#endif
    GlobalData::setCurLine(2);
    GameScene* scene = GameScene::create();
    scene->retain();
    scene->getMapLayer()->initWithParam(12, 1, 0, 0, nullptr, 0, 0, nullptr);
    eng::Director::getInstance()->runWithScene(scene->getScene());
    auto* me = new VelmoraRole();
    me->roleId = 1;
    me->isMainRole = 1;
    me->lookType = getStringCopy("xzn");
    me->initRoleAni();
    GlobalData::setMainRole(me);
    scene->getRoleLayer()->setMe(me);
    eng::headless::step();
    return scene;
}

void takeWorldDown(GameScene* scene) {
    Tlv_waitMsgbox::closeWaitMsgBox();
    velmora_freePendingPkRound();
    PackageLayer::freePackageGrids();
    GlobalData::freeMainRole();
    if (VelmoraWorld::hasInstance()) VelmoraWorld::destroyInstance();  // made by a tap that walks
    eng::Director::getInstance()->reset();
    scene->release();
    velmora_protocal_deinit();
    velmora_protocal_init();
}

// Every fighter is a child of the battle whose tag is its server slot: one per slot.
void checkTags(GameScene* scene) {
    BattleLayer* battle = velmora_findBattleLayer(scene);
    if (!battle) return;
    bool seen[20] = {};
    for (eng::Node* c : battle->getChildren()) {
        if (!dynamic_cast<VelmoraBattleRole*>(c)) continue;
        const int tag = c->getTag();
        if (tag < 0 || tag >= 20 || seen[tag]) std::abort();
        seen[tag] = true;
    }
}

void tapCell(GameScene* scene, int slot) {
    BattleLayer* battle = velmora_findBattleLayer(scene);
    if (!battle) return;
    // A tap just over the feet of the fighter drawn there.
    const float x = static_cast<float>(battle->getPosX(slot)), y = static_cast<float>(battle->getPosY(slot) + 40);
    eng::headless::tap(eng::Vec2(x, y));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velmora_protocal_init();
    return 0;
}

// Input: steps one after another, each an operation byte and its operands:
//   0: a battle-start message, a 16-bit big-endian body length and the body (cut at the end);
//   1: a tap on the cell of a server slot (the next byte mod 20);
//   2: a tap on a button place (the next byte);
//   3: frames (the next byte mod 16 + 1) of a quarter second each.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    GameScene* scene = buildWorld();
    size_t pos = 0;
    int steps = 0;
    while (pos < size && steps++ < 64) {
        const uint8_t op = data[pos++] % 4;
        if (op == 0) {
            if (pos + 2 > size) break;
            size_t len = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
            pos += 2;
            if (len > size - pos) len = size - pos;
            auto* body = static_cast<char*>(std::malloc(len ? len : 1));
            if (len) std::memcpy(body, data + pos, len);
            velmora_msgParse(0x1202, body, static_cast<long>(len));
            std::free(body);
            pos += len;
        } else if (pos < size) {
            const uint8_t arg = data[pos++];
            if (op == 1) {
                tapCell(scene, arg % 20);
            } else if (op == 2) {
                const auto& b = kButtons[arg % std::size(kButtons)];
                eng::headless::tap(eng::Vec2(b[0], b[1]));
            } else {
                eng::headless::stepFrames(arg % 16 + 1, 0.25f);
            }
        }
        eng::headless::step();
        checkTags(scene);
    }
    takeWorldDown(scene);
    fuzzsupport::endInput();
    return 0;
}
