/*
 * Turns battle messages from the server into calls on the battle layer of the current map scene.
 * velmora_msgParse_battle picks a handler by message code, the handler decodes the body, and round
 * or chat data for another battle than the open one is dropped. A whole round goes straight to
 * playback; a parted one gathers in pendingPkRound, whichever of header and actions comes first,
 * and startPendingPkRound hands it over once nothing is missing. Decoded memory has one owner at a
 * time, so a path that drops a record also frees it.
 */
#include "Net/velmora_battleHandlers.h"

#include <cstring>

#include "Scene/BattleLayer.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneGuideLayer.h"
#include "Scene/GameSceneUILayer.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"
#include "eng/Ref.h"

namespace {
// The round being put together from 0x1218 and 0x121A, null when none.
Velmora_Protocal_3_3* pendingPkRound = nullptr;

// A fresh pending round: no header (battle id -1) and no total announced (255).
Velmora_Protocal_3_3* pendingRound() {
    if (pendingPkRound) return pendingPkRound;
    auto* r = static_cast<Velmora_Protocal_3_3*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_3_3)));
    if (!r) return nullptr;
    // These two marks keep startPendingPkRound from playing a round whose header or action total
    // is still outstanding.
    r->battleId = -1;
    r->announcedAttacks = 255;
    pendingPkRound = r;
    return r;
}

// Playback of a round the battle layer takes over.
void playRound(BattleLayer* battle, Velmora_Protocal_3_3* round) {
    Tlv_waitMsgbox::closeWaitMsgBox();
    // The layer's round number has to follow the round in play, because finishNow compares it with
    // the number in 0x1216.
    battle->curRound = round->round;
    battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
    // From here on the layer owns the round; callers must neither free it nor read it again.
    battle->initPkRoundAttack(round);
}

// 0x1202: whatever battle and windows are open close, a half-assembled round is dropped.
void battleStart(const char* body, long len) {
    Velmora_Protocal_3_1 rec;
    if (velmora_receive_3_1(body, len, &rec) != 0) return;
    GameScene* scene = GameScene::curGameScene;
    // The decoded fighters have no taker without a scene, so they are freed here.
    if (!scene) {
        eng::log("0x1202 dropped: no map scene");
        velmora_clear_3_1(&rec);
        return;
    }
    if (GameSceneUILayer* ui = scene->getUILayer())
        if (GameSceneGuideLayer* story = ui->getGuideLayer()) story->removeFromParent();
    // closeBattle removes the old battle from the scene, which may be its last owner; it is
    // held until the new one stands, so the map world stays hidden between the two.
    eng::RefPtr<BattleLayer> hold;
    if (BattleLayer* old = velmora_findBattleLayer(scene)) {
        hold = old;
        old->closeBattle();
        if (old->getParent()) old->removeFromParent();
    }
    Tlv_msgbox::closeMsgBox();
    closeAllTlv();
    // Parts that came in before this start go too, so the new battle begins with an empty
    // assembly.
    velmora_freePendingPkRound();
    auto* battle = new BattleLayer;  // autoreleased
    battle->initBattle(&rec, scene);
    // Frees what is left in the record after initBattle; fighters the layer took over are no
    // longer in it.
    velmora_clear_3_1(&rec);
    scene->addChild(battle, 10, GameScene::kBattleLayerTag);
    battle->startNewActionRound(true);
    hold = nullptr;
}

// 0x1206: a whole round for the open battle.
void wholeRound(const char* body, long len) {
    BattleLayer* battle = velmora_findBattleLayer(GameScene::curGameScene);
    if (!battle) return;
    auto* round = static_cast<Velmora_Protocal_3_3*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_3_3)));
    if (!round) return;
    if (velmora_receive_3_3(body, len, round) != 0) {
        // The failed decoder has already freed everything inside the record, so only the record
        // itself is left to free.
        VELMORA_FREE(round);
        return;
    }
    // A round of a battle that has since been replaced must not play in the new one. Here the
    // decode succeeded, so the texts and lists are freed along with the record.
    if (round->battleId != battle->battleId) {
        eng::log("0x1206 dropped: round of battle %d, battle %d is open", round->battleId, battle->battleId);
        velmora_free_3_3(round);
        return;
    }
    playRound(battle, round);
}

// 0x120A: a chat line of a fighter in the open battle of that id.
void battleChat(const char* body, long len) {
    VelmoraReader in = VELMORA_READER(body, len);
    int32_t battleId = 0;
    // The battle id is read on its own first, so that a line for another battle is turned away
    // before its strings are allocated.
    if (!in.read<">i">(&battleId)) return;
    BattleLayer* battle = velmora_findBattleLayer(GameScene::curGameScene);
    if (!battle || battle->battleId != battleId) return;
    int32_t slot = 0, channel = 0, nameLen = 0, textLen = 0;
    char* name = nullptr;
    char* text = nullptr;
    if (!in.read<">iiipip">(&slot, &channel, &nameLen, &name, &textLen, &text)) {
        eng::log("0x120A dropped: body of %ld bytes refused", len);
        // The read may fail after the name was decoded, so both pointers start as null and both
        // are released here.
        VELMORA_FREE(name);
        VELMORA_FREE(text);
        return;
    }
    battle->setPkChat(slot, channel, nameLen, name, textLen, text);
}

// 0x1216: the round being played finishes at once.
void finishNow(const char* body, long len) {
    VelmoraReader in = VELMORA_READER(body, len);
    int32_t battleId = 0, round = 0;
    if (!in.read<">ii">(&battleId, &round)) return;
    BattleLayer* battle = velmora_findBattleLayer(GameScene::curGameScene);
    // The round number must match as well: a finish for round 3 that arrives while round 4 plays
    // changes nothing.
    if (battle && battle->battleId == battleId && battle->curRound == round) battle->setPkAniOverNow();
}

// 0x1218: the header of a parted round.
void roundHeader(const char* body, long len) {
    if (!GameScene::isSceneMapReady()) return;
    Velmora_Protocal_3_12 part;
    if (velmora_receive_3_12(body, len, &part) != 0) return;
    // Only an open battle with another id refuses the part. With no battle open the part is kept
    // in the pending round.
    if (const BattleLayer* battle = velmora_findBattleLayer(GameScene::curGameScene);
        battle && battle->battleId != part.battleId) {
        eng::log("0x1218 dropped: part of battle %d, battle %d is open", part.battleId, battle->battleId);
        velmora_clear_3_12(&part);
        return;
    }
    Velmora_Protocal_3_3* r = pendingRound();
    if (!r) {
        eng::log("0x1218 dropped: no memory for the round");
        velmora_clear_3_12(&part);
        return;
    }
    // A repeated header replaces the previous one's lists.
    velmora_freeRoundStates(r->preStateCount, r->preStates);
    // The old lists must go before the pointers below are overwritten, or nothing would refer to
    // them any more. Actions already gathered stay.
    velmora_freeRoundStates(r->postStateCount, r->postStates);
    r->battleId = part.battleId;
    r->round = part.round;
    r->preStateCount = part.preStateCount;
    // The lists move by pointer, so the part is not cleared after this point.
    r->preStates = part.preStates;
    r->postStateCount = part.postStateCount;
    r->postStates = part.postStates;
    r->battleOver = part.battleOver;
    startPendingPkRound();
}

// 0x121A: actions of a parted round, appended to those already in.
void roundActions(const char* body, long len) {
    if (!GameScene::isSceneMapReady()) return;
    Velmora_Protocal_3_13 part;
    if (velmora_receive_3_13(body, len, &part) != 0) return;
    // Refuses the part and frees its actions. The pending round keeps what it had gathered before.
    auto drop = [&](const char* why) {
        eng::log("0x121A dropped: %s", why);
        velmora_clear_3_13(&part);
    };
    // Past this check the total lies between 0 and 127, so it can't be mistaken for the 255 that
    // means no total yet.
    if (part.announcedAttacks < 0 || part.count < 0) return drop("negative count");
    if (const BattleLayer* battle = velmora_findBattleLayer(GameScene::curGameScene);
        battle && battle->battleId != part.battleId)
        return drop("part of another battle");
    Velmora_Protocal_3_3* r = pendingRound();
    if (!r) return drop("no memory for the round");
    r->announcedAttacks = static_cast<uint8_t>(part.announcedAttacks);
    // The array is sized once, by the first total above 0. A total of 0 allocates nothing and
    // already equals the count of 0, so such a round needs only its header to start.
    if (!r->attacks && part.announcedAttacks > 0) {
        r->attacks = static_cast<Velmora_RoundAttack*>(
            VELMORA_MALLOC(static_cast<int>(sizeof(Velmora_RoundAttack)) * part.announcedAttacks));
        if (!r->attacks) return drop("no memory for the actions");
        r->attackCapacity = static_cast<uint8_t>(part.announcedAttacks);
    }
    if (part.count > 0) {
        // The limit is the allocated size, not the latest total. With room for 5 and 3 actions in,
        // a part of 2 fits and completes the round, while a part of 3 is refused. The sum is
        // computed as int, so it can't wrap in int8_t.
        if (r->attackCount + part.count > r->attackCapacity) return drop("more actions than announced");
        // A shallow copy: the texts and lists inside each action now belong to the pending round,
        // so only the part's outer array may be freed.
        std::memcpy(r->attacks + r->attackCount, part.attacks, sizeof(Velmora_RoundAttack) * part.count);
        r->attackCount = static_cast<int8_t>(r->attackCount + part.count);
        VELMORA_FREE(part.attacks);  // the entries moved
        part.attacks = nullptr;
    }
    startPendingPkRound();
}
} // namespace

BattleLayer* velmora_findBattleLayer(GameScene* scene) {
    // The cast also gives null when the child with this tag is of another class.
    return scene ? dynamic_cast<BattleLayer*>(scene->getChildByTag(GameScene::kBattleLayerTag)) : nullptr;
}

void startPendingPkRound() {
    Velmora_Protocal_3_3* r = pendingPkRound;
    // The round waits while the header is missing, the total is missing, or the actions in hand
    // don't match the total. Both part handlers call this after storing, so the last part to
    // arrive starts the round.
    if (!r || r->battleId == -1 || r->announcedAttacks == 255 || r->announcedAttacks != r->attackCount) return;
    BattleLayer* battle = velmora_findBattleLayer(GameScene::curGameScene);
    // Without an open battle the complete round stays pending.
    if (!battle) return;
    // Ownership moves to the layer, so the pointer is cleared first; the next part then begins a
    // fresh record.
    pendingPkRound = nullptr;
    playRound(battle, r);
}

void velmora_freePendingPkRound() {
    velmora_free_3_3(pendingPkRound);
    pendingPkRound = nullptr;
}

const Velmora_Protocal_3_3* velmora_getPendingPkRound() { return pendingPkRound; }

void velmora_msgParse_battle(unsigned short code, const char* body, long len) {
    switch (code) {
    case 0x1202: battleStart(body, len); break;
    case 0x1206: wholeRound(body, len); break;
    case 0x120A: battleChat(body, len); break;
    case 0x1216: finishNow(body, len); break;
    case 0x1218: roundHeader(body, len); break;
    case 0x121A: roundActions(body, len); break;
    default: break;
    }
}
