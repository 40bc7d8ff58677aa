#include "Scene/BattleLayer.h"

#include <climits>
#include <cstring>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_chat.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

BattleLayer::BattleLayer() { VELMORA_ADD_CLASS_ADDR(this); }

BattleLayer::~BattleLayer() {
    freeCurPkRoundAttack();
    for (Fighter& f : fighters_) freeFighter(f);
}

void BattleLayer::freeFighter(Fighter& f) {
    VELMORA_FREE(f.look);
    VELMORA_FREE(f.overlayLook);
    VELMORA_FREE(f.name);
    VELMORA_FREE(f.chatText);
    for (int i = 0; i < 3; ++i) velmora_freePkSkills(f.skillCount[i], f.skills[i]);
    f = Fighter{};
}

void BattleLayer::freeCurPkRoundAttack() {
    velmora_free_3_3(curPkRoundAttack);
    curPkRoundAttack = nullptr;
    quickPlayCount = 0;
}

void BattleLayer::initBattle(Velmora_Protocal_3_1* record, GameScene*) {
    velmora_curPkState = PK_STATE_INIT;
    freeCurPkRoundAttack();
    mySlot = myPetSlot = -1;
    if (!record) return;
    battleId = record->battleId;
    curRound = record->round;
    isWatching = record->watch == 1;
    if (GlobalData::getMainRole()) {
        mySlot = record->ownPosition;
        myPetSlot = mySlot <= 4 ? mySlot + 5 : mySlot - 5;
    }
    for (int i = 0; i < record->roleCount && record->roles; ++i) {
        Velmora_PkRoleInfo& e = record->roles[i];
        // Without a main role there is no side to stand on: no fighter is set up.
        if (!GlobalData::getMainRole() || e.position < 0 || e.position >= kSlotCount) {
            if (GlobalData::getMainRole()) eng::log("battle %d: fighter in slot %d ignored", battleId, e.position);
            velmora_freePkRole(e);
            continue;
        }
        Fighter& f = fighters_[e.position];
        freeFighter(f);
        f.present = true;
        f.roleId = e.roleId;
        f.look = e.look;
        f.overlayLook = e.overlayLook;
        f.r = e.r;
        f.g = e.g;
        f.b = e.b;
        f.nameLen = e.nameLen;
        f.name = e.name;
        f.status = e.status;
        f.maxHp = e.maxHp;
        f.hp = e.hp;
        f.maxMp = e.maxMp;
        f.mp = e.mp;
        f.skillCount[0] = e.skillCount1;
        f.skills[0] = e.skills1;
        f.skillCount[1] = e.skillCount2;
        f.skills[1] = e.skills2;
        f.skillCount[2] = e.skillCount3;
        f.skills[2] = e.skills3;
        e = Velmora_PkRoleInfo{};
    }
    VELMORA_FREE(record->roles);
    record->roles = nullptr;
}

void BattleLayer::closeBattle() { removeFromParent(); }

void BattleLayer::startNewActionRound(bool first) {
    if (isWatching) {
        velmora_pkSetActionState(PK_STATE_WATCHING);
    } else {
        velmora_pkSetActionState(PK_STATE_MAN_OPTION);
        VelmoraRole* me = GlobalData::getMainRole();
        if (!first && me) velmora_send_3_10(battleId, curRound, me->roleId);
    }
    if (!first) curRound = static_cast<uint8_t>(curRound + 1);
}

void BattleLayer::velmora_pkSetActionState(int state) { velmora_curPkState = state; }

void BattleLayer::initPkRoundAttack(Velmora_Protocal_3_3* record) {
    if (record == curPkRoundAttack) return;
    freeCurPkRoundAttack();
    curPkRoundAttack = record;
}

const BattleLayer::Fighter* BattleLayer::getFighter(int slot) const {
    if (slot < 0 || slot >= kSlotCount || !fighters_[slot].present) return nullptr;
    return &fighters_[slot];
}

void BattleLayer::setPkChat(int slot, int type, long len1, char* text1, long len2, char* text2) {
    Fighter* f = slot >= 0 && slot < kSlotCount && fighters_[slot].present ? &fighters_[slot] : nullptr;
    if (!text1) len1 = 0;
    if (!text2) len2 = 0;
    if (!f || len1 < 0 || len2 < 0 || len1 + len2 > INT_MAX - 2) {
        eng::log("battle chat dropped: no fighter in slot %d", slot);
        VELMORA_FREE(text1);
        VELMORA_FREE(text2);
        return;
    }
    if (auto* line = static_cast<char*>(VELMORA_MALLOC(static_cast<int>(len1 + len2 + 2)))) {
        if (len1 > 0) std::memcpy(line, text1, static_cast<size_t>(len1));
        if (len2 > 0) std::memcpy(line + len1, text2, static_cast<size_t>(len2));
        velmora_addWorldMsg(type, f->roleId, static_cast<int>(len1 + len2), line, -1, 0, nullptr);
    }
    VELMORA_FREE(text1);
    if (type == 3 || type == 5) {
        VELMORA_FREE(f->chatText);
        f->chatText = text2;
        f->chatTextLen = static_cast<int32_t>(len2);
    } else {
        VELMORA_FREE(text2);
    }
}

void BattleLayer::setPkAniOverNow() {
    if (velmora_curPkState != PK_STATE_PLAYING || !curPkRoundAttack) return;
    quickPlayCount = curPkRoundAttack->attackCount > 0 ? curPkRoundAttack->attackCount : 0;
}

void BattleLayer::doAfterSelectPet() {
    if (velmora_curPkState != PK_STATE_MAN_OPTION) return;
    velmora_pkSetActionState(getFighter(myPetSlot) ? PK_STATE_PET_OPTION : PK_STATE_WAIT_RESULT);
}
