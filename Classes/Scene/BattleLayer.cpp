/*
 * Runs a battle on screen, from the commands of a round to the playback of its result. initBattle
 * sets up the grid and the fighters, which are children tagged with their slot;
 * velmora_pkSetActionState then leads through hero command, pet command and wait, while update()
 * handles auto battle, time-outs and stuck playback. initPkRoundAttack takes over a round record
 * and plays it as a chain: playRoundAttack starts one action, whose callbacks schedule the next,
 * until endOfRound closes the battle or opens another round. The chain is held together by
 * stepActor, curAttackIndex and playGeneration.
 */
#include "Scene/BattleLayer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "Common/GlobalData.h"
#include "Model/VelmoraBattleRole.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_chat.h"
#include "Scene/ChatPanel.h"
#include "Scene/GameScene.h"
#include "Scene/GuideLayer.h"
#include "Scene/PackageLayer.h"
#include "Tlv/Tlv_toast.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Net/velmora_protocal.h"
#include "Util/AnimationRole.h"
#include "Util/AnimationUtilManager.h"
#include "Util/JniUtil.h"
#include "Util/ResourceName.h"
#include "Util/Utils.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/AudioEngine.h"
#include "eng/CallFunc.h"
#include "eng/DelayTime.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/FadeOut.h"
#include "eng/Menu.h"
#include "eng/MoveBy.h"
#include "eng/MoveTo.h"
#include "eng/RefInt.h"
#include "eng/RefString.h"
#include "eng/RotateBy.h"
#include "eng/ScaleTo.h"
#include "eng/Sequence.h"
#include "eng/Spawn.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrameCache.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"
#include "gui/RichText.h"

int BattleLayer::firstInit = 0;
// Positions by screen cell, not by slot: a slot has to go through getScreenPos before it indexes
// these. computeGrid fills four rows of five cells, starting at 0, 5, 10 and 15.
int32_t BattleLayer::colX[kSlotCount] = {};
int32_t BattleLayer::rowY[kSlotCount] = {};
// Slots last aimed at by hero and pet, -1 for none. Being static they carry over into later rounds
// and battles, so showManSelect and showPetSelect test side and occupant before using them.
int32_t BattleLayer::last_manActionTargetPos = -1;
int32_t BattleLayer::last_petActionTargetPos = -1;
// Tracked memory, null until a command is first recorded. Successive battles share it, and
// canAutoAction can free it, so a pointer to it must not be kept across that call.
PkAutoActionSt* BattleLayer::pkAutoAction = nullptr;
// Battle layers alive at the moment; the map world comes back when this falls to 0.
int BattleLayer::liveLayers_ = 0;

namespace {
constexpr const char* kSheet = "gameui/battle.plist";
constexpr const char* kButtonPicture = "gui/btn_xiaoyuan.png";
constexpr const char* kNumberFont = "fonts/number1.fnt";
constexpr int kPanelZ = 10000;

// The comma expression registers the hook during static initialisation and yields true, so a
// constant can carry the call.
const bool hooked = (eng::Director::addResetHook([] { BattleLayer::resetStatics(); }), true);

FontStyle captionStyle() {
    FontStyle s(24, FontStyle::FONT_LISHU, eng::Color3B(255, 255, 175));
    s.strokeSize = 1;
    s.strokeColor = eng::Color3B(0, 0, 0);
    return s;
}

// A node at a point of the visible rectangle, added to the layer.
eng::Node* panelAt(BattleLayer* layer, const eng::Vec2& at, int z, int tag) {
    eng::Node* n = eng::Node::create();
    n->setPosition(at);
    layer->addChild(n, z, tag);
    return n;
}

// Does nothing when no child has the tag, so callers may clear a panel without knowing whether it
// is up.
void removeTag(eng::Node* parent, int tag) {
    if (eng::Node* n = parent->getChildByTag(tag)) n->removeFromParent();
}

// Looks in the frame cache first, so a picture missing from the loaded sheets gives null and the
// caller can leave the decoration out or give up.
eng::Sprite* frameOrNull(const char* name) {
    if (!eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) return nullptr;
    return eng::Sprite::createWithSpriteFrameName(name);
}

// Places 1-6 of the skill wheel, with the list and entry each shows.
struct WheelPlace {
    float x, y;
    // The fighter's skill list and the index in it. With two places for each of three lists, a
    // third entry of a list has no place on the wheel.
    int list, entry;
};
constexpr WheelPlace kWheel[6] = {{0, 97, 0, 1}, {-85, 49, 0, 0}, {0, -97, 1, 1},
                                  {-85, -49, 1, 0}, {85, 49, 2, 1}, {85, -49, 2, 0}};
} // namespace

void BattleLayer::resetStatics() {
    (void)hooked;
    // Makes the next initBattle compute the grid again, which the zeroed cells depend on.
    firstInit = 0;
    std::fill(std::begin(colX), std::end(colX), 0);
    std::fill(std::begin(rowY), std::end(rowY), 0);
    last_manActionTargetPos = last_petActionTargetPos = -1;
    freeAutoAction();
}

// ---- lifecycle ----------------------------------------------------------------------------

BattleLayer::BattleLayer() {
    VELMORA_ADD_CLASS_ADDR(this);
    // If a new battle is built before the old one goes, the count runs 1, 2, 1 and the older
    // layer's destructor skips the restore.
    ++liveLayers_;
    if (VelmoraRole* me = GlobalData::getMainRole()) me->pauseMove();
    if (GameScene::curGameScene) GameScene::curGameScene->hide();
    eng::Node* chat = eng::Node::create();
    chat->setAnchorPoint(eng::Vec2(0, 0));
    chat->setPosition(0, 0);
    addChild(chat, kPanelZ);
    if (ChatPanel* strip = ChatPanel::create()) {
        strip->setAnchorPoint(eng::Vec2(0, 0));
        strip->setPosition(VisibleRect::leftBottom() + eng::Vec2(0, 3));
        chat->addChild(strip);
    }
    stopVoice();
    // frameOrNull finds the pictures of this sheet only once it is loaded, so this precedes the
    // panels.
    eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet);
}

BattleLayer::~BattleLayer() {
    // The layer owns the round record, so one cut short in mid-playback is released here.
    freeCurPkRoundAttack();
    // A battle replaced by another leaves the map world hidden behind the new one,
    // whichever of the two destructors and constructors runs first.
    if (--liveLayers_ == 0) {
        if (VelmoraRole* me = GlobalData::getMainRole()) me->resumeMove();
        GlobalData::setNewPlayerEnter(false);
        if (GameScene::curGameScene) GameScene::curGameScene->show();
        // A tutorial opened while the new-player flag held it back shows now that the
        // flag is cleared; behind a battle that replaced this one it stays back.
        GuideLayer::show();
    }
    stopVoice();
}

// Called on entering and on leaving a battle, so a voice recording does not play on across the
// change and the music resumes.
void BattleLayer::stopVoice() {
    JniUtil::stopPlayingRecord();
    isPlayingSpeech = false;
    clearAllNewSpeechId();
    Utils::resumeMusic();
}

void BattleLayer::onEnter() {
    CommonLayer::onEnter();
    // update() drives auto battle, time-out and watchdog, so these rest while the layer is off the
    // stage; onExit is the counterpart.
    scheduleUpdate();
}

void BattleLayer::onExit() {
    unscheduleUpdate();
    CommonLayer::onExit();
}

void BattleLayer::update(float) {
    // The calls below can play on to the end of the round and into closeBattle, which may drop the
    // last other reference while this function is still running.
    eng::RefPtr<BattleLayer> hold(this);
    // Auto battle goes first: once it has sent its commands the state is PK_STATE_WAIT_RESULT, and
    // the time-out check leaves the round alone.
    checkAutoAction();
    actionTimeOutCheck();
    // A playback that has not stepped for this long is stuck somewhere: finish it.
    if (velmora_curPkState == PK_STATE_PLAYING && curPkRoundAttack &&
        tiq_getUptime() - lastStepTick > kWatchdogMs) {
        eng::log("round %d: no playback step for %u ms, the rest is applied at once", curRound,
                 static_cast<unsigned>(kWatchdogMs));
        // Steps still pending were made under the old number and do nothing if they fire.
        // stopPlaybackActions then puts fighters caught in a move back on their cells.
        ++playGeneration;
        stopPlaybackActions();
        // quickPlayRoundAttack needs up to attackCount + 1 turns: with 3 actions and
        // curAttackIndex 0 it visits -1, 0, 1 and 2. The maximum covers a round longer than
        // kQuickPlayAll.
        quickPlayCount = std::max(kQuickPlayAll, curPkRoundAttack->attackCount + 1);
        playRoundAttack0();
    }
}

// Removal from the parent may destroy the layer, so a caller that goes on using it holds a
// reference, as endOfRound does.
void BattleLayer::closeBattle() { removeFromParent(); }

// ---- grid and slots -----------------------------------------------------------------------

void BattleLayer::computeGrid() {
    const eng::Rect v = VisibleRect::getVisibleRect();
    const int L = static_cast<int>(v.origin.x), B = static_cast<int>(v.origin.y);
    const int R = static_cast<int>(v.origin.x + v.size.width), T = static_cast<int>(v.origin.y + v.size.height);
    const double verAngle = 2.624277063298674, tanCol = -0.5690028599832845;
    const int colStep = -62;
    const int rowStep = static_cast<int>(colStep * 0.6188187767188066);  // -38
    const int spaceVerY = static_cast<int>(80 * tanCol);                 // -45
    eng::log("ROLE_VER_ANGLE:%f, tanCol:%f", verAngle, tanCol);
    eng::log("spaceVerY:%d", spaceVerY);
    // Fills five cells from the first one on, each 62 to the left of and 38 below the one before.
    auto row = [&](int first, int x, int y) {
        colX[first] = x;
        rowY[first] = y;
        for (int i = first + 1; i < first + 5; ++i) {
            colX[i] = colX[i - 1] + colStep;
            rowY[i] = rowY[i - 1] + rowStep;
        }
    };
    // Rows 0 and 5 are measured from the top left, rows 10 and 15 from the bottom right. With L 0
    // and T 640, cell 0 is at (300, 484), cell 4 at (52, 332) and cell 5 at (380, 439).
    row(0, L + 300, T - 156);
    row(5, colX[0] + 80, rowY[0] + spaceVerY);
    row(10, R - 204, B + 195);
    row(15, colX[10] + 80, rowY[10] + spaceVerY);
    eng::log("rowY[0]:%ld, rowY[5]:%ld", static_cast<long>(rowY[0]), static_cast<long>(rowY[5]));
}

// Turns a slot into a screen cell. Under a swap the rows trade places and the column stays: slot 2
// gives 19 - 2 = 17, slot 7 gives 19 - 7 = 12. Applied to 17 it gives 2 again, so the same call
// turns a cell back into a slot, which the auto battle relies on.
int BattleLayer::getScreenPos(int slot) const {
    if (slot < 0 || slot >= kSlotCount) return -1;
    static constexpr int T[5] = {15, 17, 19, 21, 23};
    return isSwapSide ? T[slot % 5] - slot : slot;
}

// A slot outside the field yields 0, which could also be a real coordinate, so the slot is checked
// before a fighter is placed by it.
int BattleLayer::getPosX(int slot) const {
    const int s = getScreenPos(slot);
    return s < 0 ? 0 : colX[s];
}

int BattleLayer::getPosY(int slot) const {
    const int s = getScreenPos(slot);
    return s < 0 ? 0 : rowY[s];
}

// 1 for the upper-left half of the screen, cells 0 to 9, and 5 for the rest. The answer goes by
// cell, so it changes with isSwapSide; a slot outside the field also gives 5.
int BattleLayer::getFace(int slot) const {
    const int s = getScreenPos(slot);
    return s >= 0 && s < 10 ? 1 : 5;
}

// Fighters are found through their child tag, which is the slot and not the screen cell. The range
// check and the cast keep a panel or menu from passing for a fighter.
VelmoraBattleRole* BattleLayer::getRoleByPos(int slot) const {
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    return dynamic_cast<VelmoraBattleRole*>(getChildByTag(slot));
}

// ---- set-up -------------------------------------------------------------------------------

void BattleLayer::initBattle(Velmora_Protocal_3_1* record, GameScene*) {
    // Done once per reset, not per battle: the grid, the remembered targets and the auto record
    // live on into the battles that follow.
    if (!firstInit) {
        firstInit = 1;
        last_manActionTargetPos = last_petActionTargetPos = -1;
        freeAutoAction();
        computeGrid();
    }
    velmora_curPkState = PK_STATE_INIT;
    freeCurPkRoundAttack();
    manActionTargetPos = petActionTargetPos = 0;
    mySlot = myPetSlot = -1;
    curActionType = -1;
    curActionParam = 0;
    // Ten seconds back until the fighters stand, when the present time replaces it; without a
    // record or a main role it stays so.
    roundStartTick = static_cast<int32_t>(tiq_getUptime() - 10000u);
    autoRoundLimit = 25;
    isSwapSide = false;
    isManPanelShown = isPetPanelShown = false;
    if (!record) return;
    battleId = record->battleId;
    curRound = record->round;
    isWatching = record->watch == 1;
    VelmoraRole* me = GlobalData::getMainRole();
    if (me) {
        // 0x8000 wins when both flags are set: it gives 999 auto rounds, 0x4 gives 200 and neither
        // gives 25.
        autoRoundLimit = (me->stateFlags & 0x8000) ? 999 : (me->stateFlags & 0x4) ? 200 : 25;
        mySlot = record->ownPosition;
        // The pet stands one row nearer the middle: hero slot 2 has pet slot 7, hero slot 17 has
        // pet slot 12.
        myPetSlot = mySlot <= 4 ? mySlot + 5 : mySlot - 5;
        // Turns the field so that the player's own side is shown at the lower right: own slot 2
        // appears in cell 17.
        isSwapSide = mySlot <= 4;
        if (mySlot < 0 || mySlot >= kSlotCount) {
            // No place of its own on the field: the battle can only be watched.
            eng::log("battle %d: own slot %d outside the field, watching", battleId, mySlot);
            isWatching = true;
            isSwapSide = false;
        }
    }
    for (int i = 0; i < record->roleCount && record->roles; ++i) {
        Velmora_PkRoleInfo& e = record->roles[i];
        if (me && e.position >= 0 && e.position < kSlotCount) {
            addFighter(e);
        } else if (me) {
            eng::log("battle %d: fighter in slot %d ignored", battleId, e.position);
        }
        // addFighter takes pointers out of the entry and nulls them, so this releases just what is
        // left; an ignored entry is released whole.
        velmora_freePkRole(e);
    }
    // The record itself stays with the caller; clearing the pointer keeps the list from being
    // freed a second time.
    VELMORA_FREE(record->roles);
    record->roles = nullptr;
    if (!me) return;
    roundStartTick = static_cast<int32_t>(tiq_getUptime());
    // Recorded commands hold for the pet they were given to, so another pet on the field ends
    // them. With no pet at all the record stays.
    if (!isWatching && pkAutoAction) {
        VelmoraBattleRole* pet = getPet();
        if (pet && pet->roleId != pkAutoAction->petId) freeAutoAction();
    }
}

// Takes the entry's texts and lists over (its pointers are cleared).
void BattleLayer::addFighter(Velmora_PkRoleInfo& e) {
    const int slot = e.position;
    if (VelmoraBattleRole* old = getRoleByPos(slot)) {
        eng::log("battle %d: slot %d given twice, the later fighter stands there", battleId, slot);
        // Goes first, because two children under one tag would leave getRoleByPos with a choice
        // between them.
        old->removeFromParent();
    }
    auto* f = new VelmoraBattleRole(getPosY(slot));  // autoreleased
    f->ownerLayer = this;
    f->roleId = e.roleId;
    f->pkPos = e.position;
    f->lookType = e.look;
    f->boundAniType = e.overlayLook;
    // The fighter owns the texts now; if the pointers stayed, velmora_freePkRole would release
    // them while the fighter uses them.
    e.look = e.overlayLook = nullptr;
    f->r = e.r;
    f->g = e.g;
    f->b = e.b;
    f->setRoleName(e.name, e.nameLen);
    e.name = nullptr;
    f->values[1] = static_cast<int32_t>(e.maxHp);
    f->values[3] = static_cast<int32_t>(e.maxMp);
    f->setSkills(0, e.skillCount1, e.skills1);
    f->setSkills(1, e.skillCount2, e.skills2);
    f->setSkills(2, e.skillCount3, e.skills3);
    e.skills1 = e.skills2 = e.skills3 = nullptr;
    e.skillCount1 = e.skillCount2 = e.skillCount3 = 0;
    f->initRoleAni();
    f->gridX = getPosX(slot);
    f->gridY = getPosY(slot);
    f->direction = getFace(slot);
    f->setPosition(static_cast<float>(f->gridX), static_cast<float>(f->gridY));
    // 40 is half the 80 units by which neighbouring rows are offset in x. Cells 0 to 4, 10 and 11
    // get it on the right, the others on the left.
    const int cell = getScreenPos(slot);
    if ((cell >= 0 && cell <= 4) || cell == 10 || cell == 11) f->touchMaxRight = 40;
    else f->touchMaxLeft = 40;
    f->stand();
    f->updateMotions(static_cast<int32_t>(e.status));
    f->updateCurPkBlood(static_cast<int32_t>(e.hp));
    f->updateCurPkSprit(static_cast<int32_t>(e.mp));
    // A smaller y gives a higher z order, so fighters lower on the screen are drawn over those
    // behind them. The tag is what getRoleByPos looks for.
    addChild(f, VisibleRect::getVisibleHeight() - f->gridY, slot);
}

// ---- the command phase --------------------------------------------------------------------

void BattleLayer::cleanUpCommands() {
    // Ends the command phase on entering PK_STATE_WAIT_RESULT or PK_STATE_PLAYING. It resets
    // action type and parameter, so a command has to be sent before the state changes. The manual
    // button of auto battle is not touched and stays usable through wait and playback.
    hideTimePanel();
    hideManPanel();
    hidePetPanel();
    hideSkillList();
    clearSelectTag();
    removeTag(this, kManSelectTag);
    removeTag(this, kPetSelectTag);
    removeTag(this, kPackageTag);
    curActionType = -1;
    curActionParam = 0;
}

// Changes the state together with the panels that belong to it. The parameter is cleared on
// entering an option state but kept on entering a select state, because usePackageObj has stored
// the item's grid there just before. A state without a case, such as PK_STATE_WATCHING, changes no
// panel.
void BattleLayer::velmora_pkSetActionState(int state) {
    switch (state) {
    case PK_STATE_MAN_OPTION:
        showTimePanel();
        curActionParam = 0;
        showManPanel();
        break;
    case PK_STATE_MAN_SELECT:
    case PK_STATE_PET_SELECT:
        showTimePanel();
        break;
    case PK_STATE_PET_OPTION:
        showTimePanel();
        curActionParam = 0;
        showPetPanel();
        break;
    case PK_STATE_WAIT_RESULT:
    case PK_STATE_PLAYING:
        cleanUpCommands();
        break;
    case PK_STATE_AUTO:
        showTimePanel();
        if (!getChildByTag(kAutoMenuTag)) oneButtonMenu("手动", kAutoMenuTag, &BattleLayer::onClickCancelAuto);
        break;
    default:
        break;
    }
    // The heartbeat belongs to the wait for a round result; entering the wait starts it anew.
    if (state == PK_STATE_WAIT_RESULT) schedule([this](float dt) { sendPkHeart(dt); }, kHeartKey, kHeartSeconds);
    else unschedule(kHeartKey);
    // Set last, so the functions called above still see the state being left.
    velmora_curPkState = state;
}

// Opens the command phase of a round. With first false it follows a playback: the finished round
// is reported and the round number moves on.
void BattleLayer::startNewActionRound(bool first) {
    if (isWatching) {
        velmora_pkSetActionState(PK_STATE_WATCHING);
    } else {
        // canAutoAction may free the record, so it has to stand before the tests that read it.
        if (canAutoAction() && pkAutoAction->isActive == 1 && pkAutoAction->leftRounds > 0) {
            pkAutoAction->startTick = tiq_getUptime();
            velmora_pkSetActionState(PK_STATE_AUTO);
        } else {
            velmora_pkSetActionState(PK_STATE_MAN_OPTION);
        }
        VelmoraRole* me = GlobalData::getMainRole();
        if (!first && me) velmora_send_3_10(battleId, curRound, me->roleId);
    }
    // Comes after the report above, which carries the number of the round just played. The count
    // is held to a byte, so 255 is followed by 0.
    if (!first) curRound = static_cast<uint8_t>(curRound + 1);
    updateRoundPanel(curRound);
}

// Actions aimed at the player's own side. The skill ids among them, 70, 71, 120, 121, 170 and 171,
// are those that kSkills shows without a hurt motion.
bool BattleLayer::isSameSideForAction(int type) {
    switch (type) {
    case 2: case 70: case 71: case 120: case 121: case 170: case 171: return true;
    default: return false;
    }
}

// Tells whether a sent target is kept as the suggestion for the next choice. The ranges contain
// none of the types of isSameSideForAction, so a helping skill does not overwrite an enemy target.
bool BattleLayer::remembersTarget(int type) {
    return type == 1 || (type >= 50 && type <= 61) || (type >= 100 && type <= 111) || (type >= 150 && type <= 161);
}

// Picks the first fighter with blood left, main row before pet row. Own slot 17 aiming at the
// other side searches 0 to 4, then 5 to 9; own slot 2 searches 15 to 19, then 10 to 14. If nobody
// qualifies the answer is the first slot of the pet row, which may be empty.
int BattleLayer::getDefaultTargetPos(int ownSlot, int sameSide) const {
    const bool sideA = (ownSlot < 10) == (sameSide != 0);
    const int mainRow = sideA ? 0 : 15, petRow = sideA ? 5 : 10;
    for (int row : {mainRow, petRow})
        for (int s = row; s < row + 5; ++s)
            if (VelmoraBattleRole* f = getRoleByPos(s); f && f->getCurPkBlood() != 0) return s;
    return petRow;
}

// Needs curActionType set beforehand, since it decides which side may be aimed at. The last target
// is offered again if it is on that side and its slot is occupied.
void BattleLayer::showManSelect() {
    const bool same = isSameSideForAction(curActionType);
    velmora_pkSetActionState(PK_STATE_MAN_SELECT);
    const int last = last_manActionTargetPos;
    manActionTargetPos = last != -1 && isSameSide(mySlot, last) == same && getRoleByPos(last)
                             ? last
                             : getDefaultTargetPos(mySlot, same);
    oneButtonMenu("取消", kManSelectTag, &BattleLayer::onClickBackToManPannel);
    // The state is a select state by now, otherwise this call would be ignored. It marks the
    // suggested fighter, so one touch on it by the player confirms.
    roleClickedCB(manActionTargetPos);
}

// Works like showManSelect. The side is judged by mySlot, since the pet stands on the hero's side.
void BattleLayer::showPetSelect() {
    const bool same = isSameSideForAction(curActionType);
    velmora_pkSetActionState(PK_STATE_PET_SELECT);
    const int last = last_petActionTargetPos;
    petActionTargetPos = last != -1 && isSameSide(mySlot, last) == same && getRoleByPos(last)
                             ? last
                             : getDefaultTargetPos(mySlot, same);
    oneButtonMenu("取消", kPetSelectTag, &BattleLayer::onClickBackToPetPannel);
    roleClickedCB(petActionTargetPos);
}

void BattleLayer::clearSelectTag() {
    for (int s = 0; s < kSlotCount; ++s)
        if (VelmoraBattleRole* f = getRoleByPos(s)) f->delSelectTag();
}

// A first touch marks a fighter, a second one on the marked fighter confirms and sends the
// command. Touches outside a select state, or on the wrong side for the action, have no effect.
void BattleLayer::roleClickedCB(int slot) {
    VelmoraBattleRole* f = getRoleByPos(slot);
    if (!f || (velmora_curPkState != PK_STATE_MAN_SELECT && velmora_curPkState != PK_STATE_PET_SELECT)) return;
    if (isSameSide(slot, mySlot) != isSameSideForAction(curActionType)) return;
    if (!f->isSelected()) {
        clearSelectTag();
        f->addSelectTag();
        return;
    }
    if (velmora_curPkState == PK_STATE_MAN_SELECT) {
        manActionTargetPos = slot;
        removeTag(this, kManSelectTag);
        clearSelectTag();
        uploadManOptionAndShowPetOption();
    } else {
        petActionTargetPos = slot;
        removeTag(this, kPetSelectTag);
        clearSelectTag();
        sendPetCommand();
        // Follows the send, because entering the wait resets curActionType and curActionParam.
        velmora_pkSetActionState(PK_STATE_WAIT_RESULT);
    }
}

// Sends the pet's command and records it for auto battle. If the pet has gone nothing is sent, and
// the caller still goes on to the wait.
void BattleLayer::sendPetCommand() {
    VelmoraBattleRole* pet = getPet();
    if (!pet) return;
    velmora_send_3_2(battleId, curRound, pet->pkPos, static_cast<uint8_t>(curActionType),
                     static_cast<int8_t>(petActionTargetPos), curActionParam);
    setPetAutoAction(pet->roleId, curActionType, petActionTargetPos, curActionParam);
    if (remembersTarget(curActionType)) last_petActionTargetPos = petActionTargetPos;
}

// Sends and records the hero's command, then passes the turn to the pet if there is one. Type and
// parameter are read before the state change, which clears the parameter. An action without a
// target choice, such as defending, sends whatever manActionTargetPos held before.
void BattleLayer::uploadManOptionAndShowPetOption() {
    velmora_send_3_2(battleId, curRound, static_cast<int8_t>(mySlot), static_cast<uint8_t>(curActionType),
                     static_cast<int8_t>(manActionTargetPos), curActionParam);
    setManAutoAction(curActionType, manActionTargetPos, curActionParam);
    if (remembersTarget(curActionType)) last_manActionTargetPos = manActionTargetPos;
    velmora_pkSetActionState(getPet() ? PK_STATE_PET_OPTION : PK_STATE_WAIT_RESULT);
}

// The bag serves hero and pet, and the state tells whose command it is. The type is set before the
// select functions, which derive the side to aim at from it.
void BattleLayer::usePackageObj(int gridId) {
    curActionParam = gridId;
    removeTag(this, kPackageTag);
    eng::log("velmora_curPkState:%d", velmora_curPkState);
    if (velmora_curPkState == PK_STATE_MAN_OPTION) {
        curActionType = PK_ACTION_USE_PROP;
        hideManPanel();
        showManSelect();
    } else if (velmora_curPkState == PK_STATE_PET_OPTION) {
        curActionType = PK_ACTION_USE_PROP;
        hidePetPanel();
        showPetSelect();
    }
}

// Goes on from the hero's options without sending a command; a pet on the field gets its own
// command next, otherwise the wait begins.
void BattleLayer::doAfterSelectPet() {
    if (velmora_curPkState != PK_STATE_MAN_OPTION) return;
    hideManPanel();
    velmora_pkSetActionState(getPet() ? PK_STATE_PET_OPTION : PK_STATE_WAIT_RESULT);
}

// Takes over both texts: they are freed here, except that text2 passes to the fighter as its
// bubble for types 3 and 5. The message gets the two joined: "abc" and "de" give a length of 5 in
// a zeroed block of 7 bytes, so the text is terminated.
void BattleLayer::setPkChat(int slot, int type, long len1, char* text1, long len2, char* text2) {
    VelmoraBattleRole* f = getRoleByPos(slot);
    if (!text1) len1 = 0;
    if (!text2) len2 = 0;
    if (!f || len1 < 0 || len2 < 0 || len1 + len2 > INT_MAX - 2) {
        eng::log("battle chat dropped: no fighter in slot %d", slot);
        VELMORA_FREE(text1);
        VELMORA_FREE(text2);
        return;
    }
    if (auto* line = static_cast<char*>(VELMORA_MALLOC(static_cast<int>(len1 + len2 + 2)))) {
        std::memset(line, 0, static_cast<size_t>(len1 + len2 + 2));
        if (len1 > 0) std::memcpy(line, text1, static_cast<size_t>(len1));
        if (len2 > 0) std::memcpy(line + len1, text2, static_cast<size_t>(len2));
        // The joined copy goes along with the message and is not freed here.
        velmora_addWorldMsg(type, f->roleId, static_cast<int>(len1 + len2), line, -1, 0, nullptr);
    }
    VELMORA_FREE(text1);
    if (type == 3 || type == 5) {
        // The previous bubble text is released before the fighter takes the new one, which it
        // holds from here on.
        VELMORA_FREE(f->chatText);
        f->chatText = text2;
        f->chatTextLen = static_cast<int>(len2);
        f->showChat(true);
    } else {
        VELMORA_FREE(text2);
    }
}

// Searches upwards within the ten slots of the same side and wraps round: from 8 it tries 9, then
// 0; from 18 it tries 19, then 10. With nobody else there it returns the slot it was given.
int BattleLayer::getNextTargetPos(int a) const {
    if (a < 0 || a >= kSlotCount) return a;
    const int base = a < 10 ? 0 : 10;
    for (int k = 1; k < 10; ++k) {
        const int s = base + (a - base + k) % 10;
        if (getRoleByPos(s)) return s;
    }
    return a;
}

// The same search downwards. Adding 10 keeps the remainder from going negative: from slot 10 the
// first try is (0 + 10 - 1) % 10 = 9, which is slot 19.
int BattleLayer::getPreviousTargetPos(int a) const {
    if (a < 0 || a >= kSlotCount) return a;
    const int base = a < 10 ? 0 : 10;
    for (int k = 1; k < 10; ++k) {
        const int s = base + (a - base + 10 - k) % 10;
        if (getRoleByPos(s)) return s;
    }
    return a;
}

namespace {
// The same column in the other row of the side: 3 and 8 lead to each other, as do 12 and 17.
int otherRow(int a) { return a < 10 ? (a + 5) % 10 : (a - 5) % 10 + 10; }
} // namespace

// Prefers the fighter directly in the other row, then searches upwards from that place.
// getNextTargetPos answers with its own argument when it finds nobody, which is turned into "stay
// at a" here.
int BattleLayer::getNextNeighbourTargetPos(int a) const {
    if (a < 0 || a >= kSlotCount) return a;
    const int o = otherRow(a);
    if (getRoleByPos(o)) return o;
    const int n = getNextTargetPos(o);
    return n == o ? a : n;
}

// Like getNextNeighbourTargetPos, but the search from the empty place goes downwards.
int BattleLayer::getPreviousNeighbourTargetPos(int a) const {
    if (a < 0 || a >= kSlotCount) return a;
    const int o = otherRow(a);
    if (getRoleByPos(o)) return o;
    const int n = getPreviousTargetPos(o);
    return n == o ? a : n;
}

// ---- button handlers ----------------------------------------------------------------------

void BattleLayer::onClickPhysicalAttack() {
    curActionType = PK_ACTION_PHYSICAL_ATTACK;
    hideManPanel();
    showManSelect();
}

void BattleLayer::onClickCatch() {
    curActionType = PK_ACTION_CATCH;
    hideManPanel();
    showManSelect();
}

void BattleLayer::onClickDefend() {
    // Defending, fleeing and calling the pet back need no target, so these handlers skip the
    // select state and send at once.
    curActionType = PK_ACTION_DEFEND;
    hideManPanel();
    uploadManOptionAndShowPetOption();
}

void BattleLayer::onClickRunAway() {
    curActionType = PK_ACTION_RUN_AWAY;
    hideManPanel();
    uploadManOptionAndShowPetOption();
}

void BattleLayer::onClickCallPetBack() {
    curActionType = PK_ACTION_CALL_PET_BACK;
    hideManPanel();
    uploadManOptionAndShowPetOption();
}

// The state stays PK_STATE_MAN_OPTION while the wheel is up; onSelectedSkill reads it to tell the
// hero's choice from the pet's.
void BattleLayer::onClickMagicAttack() {
    hideManPanel();
    showSkillList();
}

void BattleLayer::onClickPetPhysicalAttack() {
    curActionType = PK_ACTION_PHYSICAL_ATTACK;
    hidePetPanel();
    showPetSelect();
}

void BattleLayer::onClickPetMagicAttack() {
    hidePetPanel();
    showPetSkillList();
}

// Needs no target and sends at once. The wait starts even if the pet has gone, so the round is not
// held up.
void BattleLayer::onClickPetDefend() {
    curActionType = PK_ACTION_DEFEND;
    hidePetPanel();
    if (VelmoraBattleRole* pet = getPet()) {
        velmora_send_3_2(battleId, curRound, pet->pkPos, PK_ACTION_DEFEND, static_cast<int8_t>(petActionTargetPos),
                         curActionParam);
        setPetAutoAction(pet->roleId, PK_ACTION_DEFEND, petActionTargetPos, curActionParam);
    }
    velmora_pkSetActionState(PK_STATE_WAIT_RESULT);
}

// The skill id travels as a RefInt on a child node that skillWheel attaches to the button; a
// sender without it is ignored.
void BattleLayer::onSelectedSkill(eng::Ref* sender) {
    auto* button = dynamic_cast<eng::Node*>(sender);
    eng::Node* idNode = button ? button->getChildByTag(kSkillIdTag) : nullptr;
    auto* id = idNode ? dynamic_cast<eng::RefInt*>(idNode->getUserObject()) : nullptr;
    if (!id) return;
    curActionType = id->getValue();
    hideSkillList();
    if (velmora_curPkState == PK_STATE_MAN_OPTION) showManSelect();
    else if (velmora_curPkState == PK_STATE_PET_OPTION) showPetSelect();
}

// Entering the option state again brings the panel back and clears curActionParam, so an item
// chosen earlier is not carried into the next command.
void BattleLayer::onClickBackToManPannel() {
    removeTag(this, kManSelectTag);
    clearSelectTag();
    hideSkillList();
    velmora_pkSetActionState(PK_STATE_MAN_OPTION);
}

void BattleLayer::onClickBackToPetPannel() {
    removeTag(this, kPetSelectTag);
    clearSelectTag();
    hideSkillList();
    velmora_pkSetActionState(PK_STATE_PET_OPTION);
}

// Sends the request and puts up the wait box but leaves the state at the hero's options, the one
// state in which doAfterSelectPet goes on.
void BattleLayer::onClickCallPet() {
    VelmoraBattleRole* me = getMe();
    if (!me) return;
    velmora_send_3_6(battleId, curRound, static_cast<int8_t>(mySlot), me->roleId);
    Tlv_waitMsgbox::show();
}

// ---- auto battle, time-out and heartbeat --------------------------------------------------

void BattleLayer::freeAutoAction() {
    VELMORA_FREE(pkAutoAction);
    pkAutoAction = nullptr;
}

namespace {
// Allocates the record with the first command given. It returns null when memory is short, and the
// setters then record nothing.
PkAutoActionSt* autoRecord() {
    if (!BattleLayer::pkAutoAction)
        BattleLayer::pkAutoAction = static_cast<PkAutoActionSt*>(VELMORA_MALLOC(sizeof(PkAutoActionSt)));
    return BattleLayer::pkAutoAction;
}
} // namespace

void BattleLayer::setManAutoAction(int type, int target, int param) {
    // For these types the record keeps the hero's earlier command, and auto battle repeats that
    // one.
    if (type == 0 || type == 5 || type == PK_ACTION_CALL_PET_BACK) return;
    PkAutoActionSt* a = autoRecord();
    if (!a) return;
    a->manActionType = static_cast<uint8_t>(type);
    // Stored as a screen cell, since slots depend on the side the player is given. Target slot 15
    // under a swap is kept as cell 0; in a later battle without a swap it is read back as slot 0,
    // again on the other side.
    a->manTargetPos = static_cast<int8_t>(getScreenPos(target));
    a->manActionParam = param;
}

void BattleLayer::setPetAutoAction(int petId, int type, int target, int param) {
    PkAutoActionSt* a = autoRecord();
    if (!a) return;
    a->petId = petId;
    a->petActionType = static_cast<uint8_t>(type);
    a->petTargetPos = static_cast<int8_t>(getScreenPos(target));
    a->petActionParam = param;
}

// Has a side effect: a record made for another pet is freed and the answer is false. Without a pet
// on the field the record is accepted as it is.
bool BattleLayer::canAutoAction() {
    if (!pkAutoAction) return false;
    VelmoraBattleRole* pet = getPet();
    if (!pet || pet->roleId == pkAutoAction->petId) return true;
    freeAutoAction();
    return false;
}

void BattleLayer::velmora_startAutoAction(int rounds) {
    if (!pkAutoAction) return;
    pkAutoAction->isActive = 1;
    pkAutoAction->leftRounds = rounds;
    // With the present time here, checkAutoAction can send at its next run.
    pkAutoAction->startTick = tiq_getUptime();
    velmora_pkSetActionState(PK_STATE_AUTO);
}

void BattleLayer::onClickAuto() {
    if (!canAutoAction()) return;
    velmora_startAutoAction(autoRoundLimit);
    hideManPanel();
    oneButtonMenu("手动", kAutoMenuTag, &BattleLayer::onClickCancelAuto);
}

// The button can also be pressed during the wait or the playback. Then the flag alone is cleared,
// and startNewActionRound opens the hero's options for the next round.
void BattleLayer::onClickCancelAuto() {
    removeTag(this, kAutoMenuTag);
    if (!pkAutoAction || pkAutoAction->isActive != 1) return;
    pkAutoAction->isActive = 0;
    if (velmora_curPkState == PK_STATE_AUTO) velmora_pkSetActionState(PK_STATE_MAN_OPTION);
}

void BattleLayer::checkAutoAction() {
    PkAutoActionSt* a = pkAutoAction;
    if (isWatching || !a || a->isActive == 0) return;
    const uint32_t now = tiq_getUptime();
    // Unsigned subtraction stays right when the uptime counter wraps. The signed test below asks
    // whether startTick still lies ahead; a round 30 seconds old no longer waits for it.
    const uint32_t sinceRound = now - static_cast<uint32_t>(roundStartTick);
    if (sinceRound / 1000 < 30 && static_cast<int32_t>(now - a->startTick) < 0) return;
    if (velmora_curPkState != PK_STATE_AUTO || a->leftRounds <= 0) return;
    // getScreenPos turns the stored cells back into slots of this battle.
    velmora_send_3_2(battleId, curRound, static_cast<int8_t>(mySlot), a->manActionType,
                     static_cast<int8_t>(getScreenPos(a->manTargetPos)), a->manActionParam);
    if (VelmoraBattleRole* pet = getPet())
        velmora_send_3_2(battleId, curRound, pet->pkPos, a->petActionType, static_cast<int8_t>(getScreenPos(a->petTargetPos)),
                         a->petActionParam);
    // The last automatic round switches the flag off: with leftRounds at 1 the commands still go
    // out, and the following round is the player's own.
    if (--a->leftRounds < 1) a->isActive = 0;
    velmora_pkSetActionState(PK_STATE_WAIT_RESULT);
}

// Sends a plain attack for a player who has not chosen in time. In the hero's states both commands
// go out; in the pet's states the hero's has been sent already and the pet's alone is missing.
void BattleLayer::actionTimeOutCheck() {
    const int s = velmora_curPkState;
    if (isWatching || s == PK_STATE_WAIT_RESULT || s == PK_STATE_PLAYING || s == PK_STATE_WATCHING || s == PK_STATE_INIT)
        return;
    if (tiq_getUptime() - static_cast<uint32_t>(roundStartTick) < kTimeOutMs) return;
    zqChangeHallStat();
    curActionType = PK_ACTION_PHYSICAL_ATTACK;
    if (s == PK_STATE_MAN_OPTION || s == PK_STATE_MAN_SELECT) {
        manActionTargetPos = getDefaultTargetPos(mySlot, 0);
        velmora_send_3_2(battleId, curRound, static_cast<int8_t>(mySlot), PK_ACTION_PHYSICAL_ATTACK,
                         static_cast<int8_t>(manActionTargetPos), curActionParam);
    }
    if (VelmoraBattleRole* pet = getPet()) {
        petActionTargetPos = getDefaultTargetPos(mySlot, 0);
        velmora_send_3_2(battleId, curRound, pet->pkPos, PK_ACTION_PHYSICAL_ATTACK, static_cast<int8_t>(petActionTargetPos),
                         curActionParam);
    }
    velmora_pkSetActionState(PK_STATE_WAIT_RESULT);
}

void BattleLayer::sendPkHeart(float) {
    if (VelmoraRole* me = GlobalData::getMainRole()) velmora_send_3_14(me->roleId, battleId, curRound);
}

// ---- panels -------------------------------------------------------------------------------

void BattleLayer::updateRoundPanel(int round) {
    removeTag(this, kRoundPanelTag);
    eng::Node* panel = panelAt(this, VisibleRect::top(), kPanelZ, kRoundPanelTag);
    if (eng::Sprite* plate = frameOrNull("dyhh.png")) {
        plate->setAnchorPoint(eng::Vec2(0.5f, 1));
        plate->setPosition(20, 30);
        panel->addChild(plate, -1);
    }
    // Sixteen bytes hold the longest int, which takes eleven characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", round);
    if (QNLableTTF* label = QNLableTTF::createWithBMFont(kNumberFont, text)) {
        label->setScaleX(1.2f);
        label->setScaleY(0.9f);
        label->setColor(eng::Color3B(255, 0, 0));
        label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        label->setPosition(-28, -47);
        panel->addChild(label);
    }
}

// A panel already up is left alone, so hero and pet share one countdown. cleanUpCommands removes
// it, and the next round starts afresh.
void BattleLayer::showTimePanel() {
    if (getChildByTag(kTimePanelTag)) return;
    countdown = kCountdownSeconds;
    eng::Node* panel = panelAt(this, VisibleRect::top(), kPanelZ, kTimePanelTag);
    char text[16];
    std::snprintf(text, sizeof text, "%d", countdown);
    if (QNLableTTF* label = QNLableTTF::createWithBMFont(kNumberFont, text)) {
        label->setScaleX(1.3f);
        label->setScaleY(1.0f);
        label->setColor(eng::Color3B(255, 220, 5));
        label->setAnchorPoint(eng::Vec2(0.5f, 1));
        label->setPosition(0, -80);
        panel->addChild(label, 0, kTimeLabelTag);
    }
    // The timer runs on the panel, so removing the panel also ends the countdown.
    panel->runAction(eng::Sequence::create(
        {eng::DelayTime::create(1), eng::CallFunc::create([this] { updateTimeLabel(); })}));
}

void BattleLayer::hideTimePanel() { removeTag(this, kTimePanelTag); }

// Counts one second and arms the next. At 0 it stops without redrawing, so the label rests on 1;
// the commands for a late player come from actionTimeOutCheck, not from here.
void BattleLayer::updateTimeLabel() {
    eng::Node* panel = getChildByTag(kTimePanelTag);
    if (!panel) return;
    --countdown;
    if (countdown <= 0) return;
    if (auto* label = dynamic_cast<QNLableTTF*>(panel->getChildByTag(kTimeLabelTag))) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", countdown);
        label->setString(text);
    }
    panel->runAction(eng::Sequence::create(
        {eng::DelayTime::create(1), eng::CallFunc::create([this] { updateTimeLabel(); })}));
}

namespace {
struct PanelButton {
    const char* caption;
    float x, y;
    // 0 leaves the button without an id.
    int nodeId;
    float scale;
    // Null stands for a button that is shown grey and gets an empty callback.
    void (BattleLayer::*handler)();
};

QNButton* captionButton(BattleLayer* layer, const char* caption, void (BattleLayer::*handler)()) {
    eng::MenuItem::Callback cb;
    if (handler) cb = [layer, handler](eng::Ref*) { (layer->*handler)(); };
    return QNButton::create(kButtonPicture, caption, captionStyle(), cb);
}

// The bottom-right place of a one-button menu standing at the visible centre.
void placeBottomRight(QNButton* b) {
    // The menu's origin is the visible centre, hence the half sizes. On a 960 by 640 view an 80 by
    // 80 button goes to (480 - 40 - 20, 40 + 25 - 320) = (420, -255). The size is taken before the
    // scaling.
    const int W = VisibleRect::getVisibleWidth() / 2, H = VisibleRect::getVisibleHeight() / 2;
    const eng::Size s = b->getContentSize();
    b->setPosition(static_cast<float>(W) - s.width / 2 - 20, s.height / 2 + 25 - static_cast<float>(H));
    b->setScale(1.3f);
}
} // namespace

// Replaces a menu already standing under the tag, so calling it twice leaves one button.
eng::Node* BattleLayer::oneButtonMenu(const char* caption, int tag, void (BattleLayer::*handler)()) {
    removeTag(this, tag);
    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(VisibleRect::center());
    QNButton* b = captionButton(this, caption, handler);
    placeBottomRight(b);
    menu->addChild(b);
    addChild(menu, 0, tag);
    return menu;
}

void BattleLayer::showManPanel() {
    if (isManPanelShown) return;
    removeTag(this, kManPanelTag);
    isManPanelShown = true;
    eng::Node* panel = panelAt(this, VisibleRect::center(), kPanelZ, kManPanelTag);
    if (eng::Sprite* hint = eng::Sprite::create("gui/opthint_hero.png")) {
        hint->setPosition(0, 50);
        panel->addChild(hint);
    }
    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(0, 0);
    panel->addChild(menu);
    VelmoraBattleRole* me = getMe();
    // One entry in any of the three lists is enough, since the wheel draws on all of them. Without
    // skills, or without the hero on the field, the button is grey.
    const bool hasSkills = me && (me->getSkillCount(0) > 0 || me->getSkillCount(1) > 0 || me->getSkillCount(2) > 0);
    const PanelButton buttons[] = {
        {"物攻", -85, 49, 1114, 1, &BattleLayer::onClickPhysicalAttack},
        {"道具", -85, -49, 1115, 1, &BattleLayer::onClickUseProp},
        {"召唤", 0, -97, 1117, 1, &BattleLayer::onClickCallPet},
        {"逃跑", 85, -49, 1118, 1, &BattleLayer::onClickRunAway},
        {"防御", 85, 49, 0, 1, &BattleLayer::onClickDefend},
        {"捕捉", 0, 97, 1116, 1, &BattleLayer::onClickCatch},
        {"技能", 0, 0, 0, 1.3f, hasSkills ? &BattleLayer::onClickMagicAttack : nullptr},
    };
    for (const PanelButton& d : buttons) {
        QNButton* b = captionButton(this, d.caption, d.handler);
        b->setPosition(d.x, d.y);
        b->setScale(d.scale);
        if (d.nodeId) b->setNodeId(d.nodeId);
        if (!d.handler) b->setColor(eng::Color3B(128, 128, 128));
        menu->addChild(b);
    }
    // Offered once a command has been recorded that fits the present pet.
    if (canAutoAction()) {
        QNButton* b = captionButton(this, "自动", &BattleLayer::onClickAuto);
        placeBottomRight(b);
        menu->addChild(b);
    }
}

void BattleLayer::hideManPanel() {
    if (!isManPanelShown) return;
    // The flag goes down together with the node, so the next showManPanel builds a new panel.
    if (eng::Node* n = getChildByTag(kManPanelTag)) {
        n->removeFromParent();
        isManPanelShown = false;
    }
    GuideLayer::close();  // a tutorial pointing at the panel's buttons goes with them
}

// Shows nothing without a pet. Unlike on the hero's panel, list 0 alone decides whether the skill
// button works.
void BattleLayer::showPetPanel() {
    VelmoraBattleRole* pet = getPet();
    if (!pet || isPetPanelShown) return;
    removeTag(this, kPetPanelTag);
    isPetPanelShown = true;
    eng::Node* panel = panelAt(this, VisibleRect::center(), kPanelZ, kPetPanelTag);
    if (eng::Sprite* hint = eng::Sprite::create("gui/opthint_pet.png")) {
        hint->setPosition(0, 50);
        panel->addChild(hint);
    }
    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(0, 0);
    panel->addChild(menu);
    const PanelButton buttons[] = {
        {"物攻", -85, 49, 0, 1, &BattleLayer::onClickPetPhysicalAttack},
        {"道具", 0, -97, 0, 1, &BattleLayer::onClickUseProp},
        {"防御", 85, 49, 0, 1, &BattleLayer::onClickPetDefend},
        {"技能", 0, 0, 0, 1.3f, pet->getSkillCount(0) > 0 ? &BattleLayer::onClickPetMagicAttack : nullptr},
    };
    for (const PanelButton& d : buttons) {
        QNButton* b = captionButton(this, d.caption, d.handler);
        b->setPosition(d.x, d.y);
        b->setScale(d.scale);
        if (!d.handler) b->setColor(eng::Color3B(128, 128, 128));
        menu->addChild(b);
    }
}

void BattleLayer::hidePetPanel() {
    if (!isPetPanelShown) return;
    if (eng::Node* n = getChildByTag(kPetPanelTag)) {
        n->removeFromParent();
        isPetPanelShown = false;
    }
    GuideLayer::close();  // a tutorial pointing at the panel's buttons goes with them
}

void BattleLayer::showSkillList() {
    if (VelmoraBattleRole* me = getMe()) skillWheel(me, true);
}

void BattleLayer::showPetSkillList() {
    if (VelmoraBattleRole* pet = getPet()) skillWheel(pet, false);
}

void BattleLayer::hideSkillList() { removeTag(this, kSkillWheelTag); }

// Builds the wheel from the skill lists of hero or pet. A place without a skill, or whose icon
// name is refused or button cannot be made, gets a grey picture that does not react.
void BattleLayer::skillWheel(VelmoraBattleRole* subject, bool hero) {
    removeTag(this, kSkillWheelTag);
    const int32_t mp = subject->getCurPkSprit();
    eng::Node* wheel = panelAt(this, VisibleRect::center(), kPanelZ, kSkillWheelTag);
    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(0, 0);
    wheel->addChild(menu);
    for (const WheelPlace& p : kWheel) {
        const Velmora_PkSkillInfo* list = subject->getSkills(p.list);
        if (!list || subject->getSkillCount(p.list) <= p.entry) {
            if (eng::Sprite* grey = eng::Sprite::create(kButtonPicture)) {
                grey->setPosition(p.x, p.y);
                grey->setColor(eng::Color3B(128, 128, 128));
                wheel->addChild(grey);
            }
            continue;
        }
        const Velmora_PkSkillInfo& s = list[p.entry];
        std::optional<std::string> icon = ResourceName::path("%s", s.text ? s.text : "");
        QNButton* b = nullptr;
        if (icon) {
            b = QNButton::create(*icon, [this](eng::Ref* sender) { onSelectedSkill(sender); });
        } else {
            eng::log("skill %d: icon name refused", s.skillId);
        }
        if (!b) {
            if (eng::Sprite* grey = eng::Sprite::create(kButtonPicture)) {
                grey->setPosition(p.x, p.y);
                grey->setColor(eng::Color3B(128, 128, 128));
                wheel->addChild(grey);
            }
            continue;
        }
        b->setPosition(p.x, p.y);
        b->setScale(0.757f);
        // A skill that costs more than the present mp is tinted but keeps its callback, so it can
        // still be chosen.
        if (mp < s.cost) b->setColor(eng::Color3B(196, 196, 196));
        // Carries the skill id for onSelectedSkill, which looks it up by kSkillIdTag.
        eng::Node* id = eng::Node::create();
        id->setUserObject(eng::RefInt::create(s.skillId));
        b->addChild(id, 0, kSkillIdTag);
        menu->addChild(b);
        if (eng::Sprite* ring = eng::Sprite::create("gui/btn_xiaoyuan2.png")) {
            ring->setPosition(p.x, p.y);
            wheel->addChild(ring, 1);
        }
        if (eng::Sprite* plate = frameOrNull("modi.png")) {
            plate->setPosition(p.x + 4, p.y - 49);
            wheel->addChild(plate, -1);
        }
        FontStyle nameStyle(18, FontStyle::FONT_LISHU, eng::Color3B(0, 255, 255));
        const char* name = s.name ? s.name : "";
        int len = 0;
        if (char* markup = RichText::wrapFontStyle(name, static_cast<int>(std::strlen(name)), nameStyle, &len)) {
            if (RichText* text = RichText::create(markup, len)) {
                text->setPosition(p.x, p.y - text->getContentSize().height / 2 - 36);
                wheel->addChild(text, 0);
            }
            std::free(markup);  // the encoders' buffers are plain heap, not tracked
        }
    }
    // Going back re-enters the option state of whoever opened the wheel.
    QNButton* back = captionButton(this, "返回", hero ? &BattleLayer::onClickBackToManPannel
                                                      : &BattleLayer::onClickBackToPetPannel);
    back->setPosition(0, 0);
    back->setScale(1.3f);
    menu->addChild(back);
}

void BattleLayer::onClickUseProp() {
    // Used by hero and pet alike; a bag already open is replaced rather than stacked.
    removeTag(this, kPackageTag);
    PackageLayer* bag = PackageLayer::create(PackageLayer::PACKAGE_USE_IN_PK);
    if (!bag) return;
    bag->setScale(0.2f);
    bag->runAction(eng::Sequence::create({eng::ScaleTo::create(0.15f, 1.1f), eng::ScaleTo::create(0.15f, 1.0f)}));
    addChild(bag, 10001, kPackageTag);
}

// ---- round playback -----------------------------------------------------------------------

namespace {
constexpr const char* kCatchSound = "music/catch.mp3";
constexpr float kStepPause = 0.5f;     // between two actions
constexpr float kMessagePause = 1.0f;  // after an action shown as a message
constexpr float kRunSeconds = 0.3f;    // to the target and back
constexpr float kRunAwaySeconds = 0.5f;
// Also the delay before the changes are applied, so the blood bar moves together with the hit
// effect.
constexpr float kHitSeconds = 0.7f;    // from reaching the target to the hit
// Sideways step of a fighter that is missed.
constexpr float kDodge = 40;

// What a skill shows on each of its targets, by skill id. "Behind" effects play under the
// body without a sound; the whole-side effect replaces the single ones at five targets.
struct SkillLook {
    // Two skill ids may share a look; an entry for a single id names it twice.
    int ids[2];
    bool hurt;
    bool fewTargetsOnly;  // single effects only for up to four targets
    const char* first;
    bool firstBehind;
    const char* second;
    bool secondBehind;
    bool mirrorSecond;  // for a caster on the lower side
    const char* wholeSide;
};
// The number of targets decides between single and whole-side effects: 51 on four fighters plays
// a_singleThunder on each of them, on five it plays a_multiThunder once.
constexpr SkillLook kSkills[] = {
    {{50, 50}, true, false, "a_singleThunder", false, nullptr, false, false, nullptr},
    {{51, 51}, true, true, "a_singleThunder", false, nullptr, false, false, "a_multiThunder"},
    {{60, 61}, true, false, "l_seal", false, nullptr, false, false, nullptr},
    {{70, 71}, false, false, "f_addBlood1", true, "f_addBlood2", false, false, nullptr},
    {{100, 100}, true, false, "a_singlePoison", false, nullptr, false, false, nullptr},
    {{101, 101}, true, true, "a_singlePoison", false, nullptr, false, false, "a_multiPoison"},
    {{110, 111}, true, false, "l_faint", false, nullptr, false, false, nullptr},
    {{120, 121}, false, false, "f_addAttack1", false, "f_addAttack2", true, true, nullptr},
    {{150, 150}, true, false, "a_singleWater1", true, "a_singleWater2", false, false, nullptr},
    {{151, 151}, true, true, "a_singleWater1", true, "a_singleWater2", false, false, "a_multiWater"},
    {{160, 161}, true, false, "l_freeze", false, nullptr, false, false, nullptr},
    {{170, 171}, false, false, "f_addDefend", false, nullptr, false, false, nullptr},
};

// Null means that the type has no look here.
const SkillLook* skillLook(int type) {
    for (const SkillLook& s : kSkills)
        if (s.ids[0] == type || s.ids[1] == type) return &s;
    return nullptr;
}

// The strike's sound by the attacker's look.
const char* attackSound(const char* look) {
    struct Sound {
        const char* looks[2];
        const char* file;
    };
    static constexpr Sound kSounds[] = {{{"xzn", "xzv"}, "music/attack_jian.mp3"},
                                        {{"rzn", "rzv"}, "music/attack_dao.mp3"},
                                        {{"mzn", "mzv"}, "music/attack_cui.mp3"}};
    // A null or unlisted look falls through to the npc sound.
    for (const Sound& s : kSounds)
        if (look && (std::strcmp(look, s.looks[0]) == 0 || std::strcmp(look, s.looks[1]) == 0)) return s.file;
    return "music/attack_npc.mp3";
}

void playSound(const char* file) { eng::AudioEngine::getInstance()->playEffect(file, false, 1.0f, 0.0f, 1.0f); }

bool inField(int slot) { return slot >= 0 && slot < BattleLayer::kSlotCount; }
} // namespace

// Index and quick count refer to the record and are reset with it, so the next round does not
// start from an old position.
void BattleLayer::freeCurPkRoundAttack() {
    velmora_free_3_3(curPkRoundAttack);
    curPkRoundAttack = nullptr;
    curAttackIndex = 0;
    quickPlayCount = 0;
}

void BattleLayer::resetPkRoles() {
    // Corrects the stored cell and facing but moves no node; stopPlaybackActions has already put
    // back fighters who were in mid-move.
    for (eng::Node* c : getChildren()) {
        auto* f = dynamic_cast<VelmoraBattleRole*>(c);
        if (!f) continue;
        f->gridX = getPosX(f->pkPos);
        f->gridY = getPosY(f->pkPos);
        f->direction = getFace(f->pkPos);
    }
}

// A round that replaces one still in play: its pending steps become inert, and whoever was
// half-way through a move goes back to its cell.
void BattleLayer::stopPlaybackActions() {
    while (getActionByTag(kPlaybackActionTag)) stopActionByTag(kPlaybackActionTag);
    // Several playback actions can run on one fighter, hence the inner loop. A leaving fighter
    // keeps its exit action, which has another tag, and is not stood up again.
    for (eng::Node* c : getChildren()) {
        auto* f = dynamic_cast<VelmoraBattleRole*>(c);
        if (!f || !f->getActionByTag(kPlaybackActionTag)) continue;
        while (f->getActionByTag(kPlaybackActionTag)) f->stopActionByTag(kPlaybackActionTag);
        if (isLeaving(f)) continue;
        f->direction = getFace(f->pkPos);
        f->setPosition(static_cast<float>(getPosX(f->pkPos)), static_cast<float>(getPosY(f->pkPos)));
        f->stand();
        f->setLocalZOrder(VisibleRect::getVisibleHeight() - getPosY(f->pkPos));
    }
    stepActor = nullptr;
}

// Takes the record over and starts playing it. The order matters: the generation moves on so that
// old steps go dead, the moves are stopped, and then the old record, which those steps would read,
// is freed.
void BattleLayer::initPkRoundAttack(Velmora_Protocal_3_3* record) {
    // The same record handed in again is already in play; going on would free it and then use it.
    if (record && record == curPkRoundAttack) return;
    ++playGeneration;
    stopPlaybackActions();
    freeCurPkRoundAttack();
    resetPkRoles();
    if (!record) return;
    curPkRoundAttack = record;
    curAttackIndex = 0;
    quickPlayCount = 0;
    lastStepTick = tiq_getUptime();
    // Changes that precede the first action, so they are on the field before it plays.
    if (record->preStateCount > 0 && record->preStates)
        updateRoleState(record->preStateCount, record->preStates, PK_RESULT_NOTHING);
    playRoundAttack(0);
}

void BattleLayer::setPkAniOverNow() {
    if (velmora_curPkState != PK_STATE_PLAYING) return;
    // Takes effect at the next step of the chain: the action on screen plays out, and
    // playRoundAttack then applies what follows at once.
    quickPlayCount = kQuickPlayAll;
}

// Wraps a callback so that it runs only in the generation it was made in. A step made at 7 does
// nothing once a new round has raised playGeneration to 8. This also covers the callbacks given to
// attack(), which do not carry the playback tag set by runStep.
eng::CallFunc* BattleLayer::step(std::function<void()> then) {
    const uint32_t gen = playGeneration;
    return eng::CallFunc::create([this, gen, then = std::move(then)] {
        if (gen == playGeneration) then();
    });
}

// Runs a timed action and then the step, or the step alone when there is no timed action. The
// common tag lets stopPlaybackActions find the result on the layer or on a fighter.
void BattleLayer::runStep(eng::Node* node, eng::Action* before, std::function<void()> then) {
    eng::Action* a = nullptr;
    if (auto* timed = dynamic_cast<eng::FiniteTimeAction*>(before)) a = eng::Sequence::create({timed, step(std::move(then))});
    else a = step(std::move(then));
    if (!a) return;
    a->setTag(kPlaybackActionTag);
    node->runAction(a);
}

// Puts the next step on the layer itself. stepActor is cleared because no fighter carries the
// chain during the pause, so one removed meanwhile does not start a second chain.
void BattleLayer::delayPlayRoundAttack(float seconds) {
    stepActor = nullptr;
    runStep(this, eng::DelayTime::create(seconds), [this] { playRoundAttack0(); });
}

// Applies the changes while the animation is still running, apart from the actor's own chain. If
// the chain gets ahead, the played mark keeps them from being applied twice.
void BattleLayer::applyLater(float seconds, int i) {
    runStep(this, eng::DelayTime::create(seconds), [this, i] { updateCurRoleState(i); });
}

// Null for an index outside the record as well as for a slot without a fighter.
VelmoraBattleRole* BattleLayer::actorOf(int i) const {
    if (!curPkRoundAttack || !curPkRoundAttack->attacks || i < 0 || i >= curPkRoundAttack->attackCount) return nullptr;
    return getRoleByPos(curPkRoundAttack->attacks[i].actor);
}

// True from the start of the exit until the removal; in that time getRoleByPos still finds the
// fighter.
bool BattleLayer::isLeaving(VelmoraBattleRole* f) const { return f && f->getActionByTag(kLeaveActionTag); }

void BattleLayer::quickPlayRoundAttack() {
    if (quickPlayCount <= 0) return;
    Velmora_Protocal_3_3* r = curPkRoundAttack;
    // Without animation: the bars move, but up to a hundred actions' numbers do not float
    // up on top of one another.
    quietNumbers = true;
    for (int n = 0; r && n < quickPlayCount; ++n) {
        if (r->attackCount < 1 || curAttackIndex > r->attackCount) break;
        // The action before curAttackIndex may still be waiting for its changes, so it is covered
        // first. With 3 actions and index 1 this applies 0, 1 and 2 and leaves the index at 4,
        // past the end, so that playRoundAttack goes on to endOfRound.
        if (r->attacks) updateCurRoleState(curAttackIndex - 1);
        ++curAttackIndex;
    }
    quietNumbers = false;
    quickPlayCount = 0;
}

// One link of the chain: applies what is to be skipped, then starts the next action or ends the
// round. The tick taken here is what the watchdog in update() measures from.
void BattleLayer::playRoundAttack(float) {
    eng::log("playRoundAttack");
    stepActor = nullptr;
    lastStepTick = tiq_getUptime();
    quickPlayRoundAttack();
    Velmora_Protocal_3_3* r = curPkRoundAttack;
    if (!r) return;
    // Actions whose actor is not on the field are stepped over at once, unapplied.
    while (r->attacks && curAttackIndex < r->attackCount) {
        Velmora_RoundAttack& a = r->attacks[curAttackIndex];
        if (getRoleByPos(a.actor)) {
            playAction(a, curAttackIndex);
            return;
        }
        ++curAttackIndex;
    }
    endOfRound();
}

// Starts one action and arranges for the step after it. A branch added here has to do the same, or
// the round stands still until the watchdog steps in.
void BattleLayer::playAction(Velmora_RoundAttack& a, int i) {
    // Advanced before the action plays, so during playback curAttackIndex - 1 names the action on
    // screen; removeRoleFromBattle counts on that.
    ++curAttackIndex;
    // A notice takes the place of the animation. Its changes apply in any case, but the text is
    // shown only if the player's own hero or pet acted.
    if (velmora_strlen(a.notice) > 0) {
        updateCurRoleState(i);
        if (a.actor == mySlot || a.actor == myPetSlot) Tlv_toast::show(a.notice);
        delayPlayRoundAttack(kMessagePause);
        return;
    }
    const int type = a.action;
    // runAway reads targets[0] without a check, so it must be reached only for an action that has
    // targets; castSkill likewise relies on skillLook having found the type.
    const bool aimed = a.targets && a.targetCount > 0;
    switch (type) {
    case PK_RESULT_NOTHING:
        delayPlayRoundAttack(kStepPause);
        return;
    case PK_ACTION_PHYSICAL_ATTACK:
        physicalAttack(i);
        return;
    case PK_ACTION_DEFEND:
        eng::log("defend");
        [[fallthrough]];
    case 5:
    case PK_ACTION_CALL_PET_BACK:
        updateCurRoleState(i);
        delayPlayRoundAttack(kStepPause);
        return;
    default:
        break;
    }
    const bool played = type == PK_ACTION_CATCH || type == PK_ACTION_RUN_AWAY || type == PK_RESULT_ITEM_BLOOD ||
                        type == PK_RESULT_ITEM_SPRIT || skillLook(type);
    if (!played) {
        eng::log("round %d action %d: type %d is not played, its changes apply at once", curRound, i, type);
    } else if (aimed) {
        if (type == PK_ACTION_CATCH) return catchPet(i);
        if (type == PK_ACTION_RUN_AWAY) return runAway(i);
        if (type == PK_RESULT_ITEM_BLOOD) return useItem(i, "p_addBlood");
        if (type == PK_RESULT_ITEM_SPRIT) return useItem(i, "p_addSprit");
        return castSkill(i);
    }
    // A type that is not played, or one that has no targets, still has its changes applied.
    updateCurRoleState(i);
    delayPlayRoundAttack(kStepPause);
}

// ---- physical attack ----------------------------------------------------------------------

void BattleLayer::physicalAttack(int i) {
    // Runs the actor up to the first target that lies on the field; the other targets are dealt
    // with when it arrives.
    const Velmora_RoundAttack& a = curPkRoundAttack->attacks[i];
    const Velmora_RoundTarget* first = nullptr;
    for (int k = 0; a.targets && k < a.targetCount && !first; ++k)
        if (inField(a.targets[k].position)) first = &a.targets[k];
    if (!first) {
        delayPlayRoundAttack(kStepPause);
        return;
    }
    const int t = first->position;
    double x = getPosX(t), y = getPosY(t);
    // The slope between the two rows, scaled to 100 units of x: 100 / 80 * -45 = -56.25. A target
    // in cell 0 at (300, 484) is met at (400, 427), in front of it and toward the middle; for
    // cells from 10 on the signs turn round.
    const double dyPer100 = 100.0 / (colX[5] - colX[0]) * (rowY[5] - rowY[0]);
    if (getScreenPos(t) <= 9) {
        x += 100;
        y += dyPer100;
    } else {
        x -= 100;
        y -= dyPer100;
    }
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    eng::log("curIndex:%d, targetPos:%d, dx:%d,dy:%d", i, t, ix, iy);
    VelmoraBattleRole* actor = actorOf(i);
    if (!actor) {
        delayPlayRoundAttack(kStepPause);
        return;
    }
    // From here the actor carries the chain; if it is removed, removeRoleFromBattle recognises it
    // by this pointer.
    stepActor = actor;
    actor->run();
    runStep(actor, eng::MoveTo::create(kRunSeconds, eng::Vec2(static_cast<float>(ix), static_cast<float>(iy))),
            [this, i] { physicalAttackMoveToCb(i); });
}

void BattleLayer::physicalAttackMoveToCb(int i) {
    VelmoraBattleRole* actor = stepActor;
    if (!actor || isLeaving(actor)) return;  // its removal hands the step on
    // Sorted by where it stands now, so it overlaps the fighters around the target correctly;
    // physicalAttackEndCb restores the order of its own cell.
    actor->setLocalZOrder(static_cast<int>(static_cast<float>(VisibleRect::getVisibleHeight()) - actor->getPosition().y));
    actor->attack(step([this, i] { physicalAttackMoveBackCb(i); }));
    playSound(attackSound(actor->lookType));
    const Velmora_RoundAttack& a = curPkRoundAttack->attacks[i];
    for (int k = 0; a.targets && k < a.targetCount; ++k) {
        VelmoraBattleRole* target = getRoleByPos(a.targets[k].position);
        if (!target) continue;
        // Result 1 is a hit: red tint now, effect after kHitSeconds. Otherwise the target dodges
        // for 0.2 + 0.5 + 0.2 = 0.9 seconds and ends where it began.
        if (a.targets[k].result == 1) {
            if (AnimationRole* body = target->getBodyNode()) body->setColor(eng::Color3B(255, 128, 128));
            target->runAction(eng::Sequence::create(
                {eng::DelayTime::create(kHitSeconds), eng::CallFunc::create([this, target] { physicalEffectCb(target); })}));
        } else {
            // Away from the attacker: direction 1 belongs to the upper-left half and steps left,
            // the other half steps right.
            const float side = target->direction == 1 ? -kDodge : kDodge;
            auto* dodge = eng::Sequence::create({eng::MoveBy::create(0.2f, eng::Vec2(side, 0)), eng::DelayTime::create(0.5f),
                                                 eng::MoveBy::create(0.2f, eng::Vec2(-side, 0))});
            // Tagged so that a new round can stop the dodge half-way and put the fighter back on
            // its cell.
            dodge->setTag(kPlaybackActionTag);
            target->runAction(dodge);
        }
        target->hurt(nullptr);
    }
    // The same delay as the hit effect, so numbers and bars change as the blow lands.
    applyLater(kHitSeconds, i);
}

void BattleLayer::physicalEffectCb(VelmoraBattleRole* target) {
    target->playEffect("a_physical", false, true, 0, false, nullptr);
}

void BattleLayer::physicalAttackMoveBackCb(int i) {
    VelmoraBattleRole* actor = stepActor;
    if (!actor || isLeaving(actor)) return;
    actor->turnBackFace();
    actor->run();
    runStep(actor, eng::MoveTo::create(kRunSeconds, eng::Vec2(static_cast<float>(getPosX(actor->pkPos)),
                                                               static_cast<float>(getPosY(actor->pkPos)))),
            [this, i] { physicalAttackEndCb(i); });
    // Takes off the tint given in physicalAttackMoveToCb while the actor is already on its way
    // back.
    const Velmora_RoundAttack& a = curPkRoundAttack->attacks[i];
    for (int k = 0; a.targets && k < a.targetCount; ++k) {
        VelmoraBattleRole* target = getRoleByPos(a.targets[k].position);
        if (target && a.targets[k].result == 1 && target->getBodyNode())
            target->getBodyNode()->setColor(eng::Color3B(255, 255, 255));
    }
}

void BattleLayer::physicalAttackEndCb(int) {
    VelmoraBattleRole* actor = stepActor;
    if (!actor || isLeaving(actor)) return;
    // The second turn undoes the one made before the way back, so the actor faces the other side
    // again.
    actor->turnBackFace();
    actor->stand();
    actor->setLocalZOrder(VisibleRect::getVisibleHeight() - actor->gridY);
    delayPlayRoundAttack(kStepPause);
}

// ---- flight, catch, items, skills ---------------------------------------------------------

void BattleLayer::runAway(int i) {
    const Velmora_RoundAttack& a = curPkRoundAttack->attacks[i];
    // Not null, since playRoundAttack found a fighter in this slot just before the call.
    VelmoraBattleRole* actor = actorOf(i);
    // The edge of the side named by the first target: x reaches 0 or the visible width.
    const float dx = getFace(a.targets[0].position) == 1 ? -static_cast<float>(actor->gridX)
                                                          : static_cast<float>(VisibleRect::getVisibleWidth() - actor->gridX);
    stepActor = actor;
    actor->turnBackFace();
    actor->run();
    // With gridX 300 and a visible width of 960 the run is -300 or 660 units.
    runStep(actor, eng::MoveBy::create(kRunAwaySeconds, eng::Vec2(dx, 0)), [this, i] { runCb(i); });
}

void BattleLayer::runCb(int i) {
    VelmoraBattleRole* actor = stepActor;
    if (!actor || isLeaving(actor)) return;
    // A result other than 0 means that the flight worked. stepActor is cleared before the changes,
    // so that a removal among them does not schedule a step on top of the one started here.
    if (curPkRoundAttack->attacks[i].targets[0].result != 0) {
        stepActor = nullptr;
        updateCurRoleState(i);
        playRoundAttack0();
        return;
    }
    actor->turnBackFace();
    actor->run();
    runStep(actor, eng::MoveTo::create(kRunSeconds, eng::Vec2(static_cast<float>(actor->gridX), static_cast<float>(actor->gridY))),
            [this, i] { runBackCb(i); });
    // After a failed flight the changes show while the actor is still running back.
    updateCurRoleState(i);
}

void BattleLayer::runBackCb(int) {
    VelmoraBattleRole* actor = stepActor;
    if (!actor || isLeaving(actor)) return;
    actor->stand();
    actor->setLocalZOrder(VisibleRect::getVisibleHeight() - actor->gridY);
    delayPlayRoundAttack(kStepPause);
}

void BattleLayer::catchPet(int i) {
    const Velmora_RoundAttack& a = curPkRoundAttack->attacks[i];
    for (int k = 0; k < a.targetCount; ++k) {
        if (VelmoraBattleRole* target = getRoleByPos(a.targets[k].position)) {
            target->playEffect("p_catch", false, true, 0, false, nullptr);
            playSound(kCatchSound);
        }
    }
    // Two things run side by side: the changes come after kStepPause, while the next step waits
    // for the end of the actor's motion.
    applyLater(kStepPause, i);
    VelmoraBattleRole* actor = actorOf(i);
    stepActor = actor;
    actor->attack(step([this, i] { finishRoundCb(i); }));
}

void BattleLayer::useItem(int i, const char* effect) {
    const Velmora_RoundAttack& a = curPkRoundAttack->attacks[i];
    // The effect goes to the fighters whose state changes, not to the listed targets, and the
    // actor makes no motion.
    for (int k = 0; a.states && k < a.stateCount; ++k) {
        if (a.states[k].kind != ROUND_STATE_CHANGE) continue;
        if (VelmoraBattleRole* f = getRoleByPos(a.states[k].position)) f->playEffect(effect, false, true, 0, false, nullptr);
    }
    updateCurRoleState(i);
    delayPlayRoundAttack(kStepPause);
}

void BattleLayer::castSkill(int i) {
    const Velmora_RoundAttack& a = curPkRoundAttack->attacks[i];
    const SkillLook& look = *skillLook(a.action);
    // Taken from the screen cell, so banner and mirroring follow what the player sees and not the
    // slot number.
    const bool upper = getFace(a.actor) == 1;
    if (velmora_strlen(a.skillName) > 0) showSkillNameAni(a.skillName, upper);
    const bool single = !look.fewTargetsOnly || a.targetCount <= 4;
    for (int k = 0; k < a.targetCount; ++k) {
        VelmoraBattleRole* target = getRoleByPos(a.targets[k].position);
        if (!target) continue;
        if (look.hurt) target->hurt(nullptr);
        if (!single) continue;
        target->playEffect(look.first, false, !look.firstBehind, look.firstBehind ? -1 : 0, false, nullptr);
        if (look.second)
            target->playEffect(look.second, false, !look.secondBehind, look.secondBehind ? -1 : 0,
                               look.mirrorSecond && !upper, nullptr);
    }
    if (look.wholeSide && a.targetCount == 5) playEffect(look.wholeSide, upper);
    applyLater(kStepPause, i);
    VelmoraBattleRole* actor = actorOf(i);
    // Set before attack(), because finishRoundCb reads it at the end of the motion and would
    // otherwise drop the chain.
    stepActor = actor;
    actor->attack(step([this, i] { finishRoundCb(i); }));
}

// Shared end of a catch and a skill. The actor has not left its cell, so standing it up is enough.
void BattleLayer::finishRoundCb(int) {
    VelmoraBattleRole* actor = stepActor;
    if (!actor || isLeaving(actor)) return;
    actor->stand();
    delayPlayRoundAttack(kStepPause);
}

void BattleLayer::endOfRound() {
    Velmora_Protocal_3_3* r = curPkRoundAttack;
    // A finished battle skips the post-round changes. The generation moves on so that leftover
    // steps do nothing on a layer that is closing.
    if (r->battleOver) {
        if (VelmoraRole* me = GlobalData::getMainRole()) velmora_send_3_8(me->roleId);
        ++playGeneration;
        eng::RefPtr<BattleLayer> hold(this);  // the scene may hold the last reference
        closeBattle();
        return;
    }
    if (r->postStateCount > 0 && r->postStates) updateRoleState(r->postStateCount, r->postStates, PK_RESULT_NOTHING);
    // Time-out and auto battle count from here, so the length of the playback does not eat into
    // the time for commands.
    roundStartTick = static_cast<int32_t>(tiq_getUptime());
    startNewActionRound(false);
}

void BattleLayer::showSkillNameAni(const char* frame, bool upper) {
    if (!frame || !ResourceName::isAcceptable(frame)) {
        eng::log("skill banner: frame name refused");
        return;
    }
    eng::Sprite* name = frameOrNull(frame);
    eng::Sprite* banner = frameOrNull("zitimo.png");
    if (!name || !banner) {
        eng::log("skill banner: frame %s or zitimo.png missing", frame);
        return;
    }
    name->setAnchorPoint(eng::Vec2(0, 0));
    // As a child of the banner the name is scaled and moved along with it.
    banner->addChild(name);
    float slide = 0;
    if (upper) {
        banner->setPosition(VisibleRect::leftTop() + eng::Vec2(229, -277));
        banner->setFlippedX(true);
        name->setPosition(22, 0);
        slide = 80;
    } else {
        banner->setPosition(VisibleRect::rightBottom() + eng::Vec2(-251, 277));
        name->setPosition(0, 0);
        slide = -80;
    }
    // Grows to double size, settles, rests and fades: 0.1 + 0.1 + 0.5 + 1 = 1.7 seconds in all,
    // drifting 80 units toward the middle from either side at the end.
    banner->setScale(0.1f);
    addChild(banner, kLabelZ);
    banner->runAction(eng::Sequence::create(
        {eng::ScaleTo::create(0.1f, 2), eng::ScaleTo::create(0.1f, 1), eng::DelayTime::create(0.5f),
         eng::Spawn::create({eng::MoveBy::create(1, eng::Vec2(slide, 0)), eng::FadeOut::create(1)}),
         eng::CallFunc::create([banner] { removeNodeCb(banner); })}));
}

void BattleLayer::playEffect(const char* name, bool upper) {
    std::string_view n = name ? name : "";
    std::optional<std::string> png = ResourceName::path(AnimationUtilManager::kTextureFormat, n);
    std::optional<std::string> plist = ResourceName::path(AnimationUtilManager::kFrameListFormat, n);
    std::optional<std::string> xml = ResourceName::path(AnimationUtilManager::kDescriptionFormat, n);
    std::optional<std::string> mp3 = ResourceName::path("music/%s.mp3", n);
    // Checked together before anything is loaded, so a refused name leaves neither a registered
    // animation nor a sound behind.
    if (!png || !plist || !xml || !mp3) return;
    AnimationUtilManager::sharedAnimationUtilManager()->addAnimationFileInfo(*png, *plist, *xml);
    AnimationRole* effect = AnimationRole::create(std::string(n));
    if (!effect) return;
    // The user data below points into this string, which the effect holds as its user object, so
    // the pointer lasts as long as the object stays attached.
    auto* keep = eng::RefString::create(std::string(n));
    effect->setUserObject(keep);
    effect->setUserData(const_cast<char*>(keep->getString().c_str()));
    effect->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    // The middle cell of the inner row on the side opposite the caster. These are screen cells
    // already, so colX and rowY are read without getScreenPos.
    const int cell = upper ? 12 : 7;
    effect->setPosition(static_cast<float>(colX[cell]), static_cast<float>(rowY[cell]));
    addChild(effect, kLabelZ);
    // The callback fires later, when the caller's text may be gone, so it carries a copy.
    std::string copy(n);
    effect->play("show", 0, eng::CallFunc::create([this, copy] { stopEffect(copy.c_str()); }), !upper);
    playSound(mp3->c_str());
}

void BattleLayer::stopEffect(const char* name) { AnimationRole::removeNamedEffect(this, name); }

void BattleLayer::removeNodeCb(eng::Node* node) {
    if (node) node->removeFromParent();
}

// ---- fighter state changes ----------------------------------------------------------------

void BattleLayer::updateCurRoleState(int i) {
    Velmora_Protocal_3_3* r = curPkRoundAttack;
    // The range check also absorbs the index -1 that quickPlayRoundAttack passes when no action
    // has started yet.
    if (!r || !r->attacks || i < 0 || i >= r->attackCount) return;
    Velmora_RoundAttack& a = r->attacks[i];
    if (a.played) return;
    a.played = 1;  // before applying: a removal it causes may call back into the playback
    if (a.stateCount > 0 && a.states) updateRoleState(a.stateCount, a.states, a.action);
}

// Applies change, leave and join entries in the order given and passes over other kinds;
// actionType decides how a leaving fighter makes its exit.
void BattleLayer::updateRoleState(int count, Velmora_RoundState* states, int actionType) {
    if (count <= 0 || !states) return;
    for (int k = 0; k < count; ++k) {
        Velmora_RoundState& e = states[k];
        switch (e.kind) {
        case ROUND_STATE_CHANGE: {
            VelmoraBattleRole* f = getRoleByPos(e.position);
            if (!f) break;
            if (static_cast<int32_t>(e.status) != f->curMotions) f->updateMotions(static_cast<int32_t>(e.status));
            f->updateCurPkSprit(static_cast<int32_t>(e.mp));
            // bloodAni stores the new value itself and adds the floating number; a change of mp
            // shows no number.
            bloodAni(f, static_cast<int32_t>(e.hp));
            break;
        }
        case ROUND_STATE_LEAVE: {
            VelmoraBattleRole* f = getRoleByPos(e.position);
            // A fighter already on its way out keeps its first exit, so two entries for it do not
            // start two.
            if (!f || isLeaving(f)) break;
            // The actor of the action in progress stops where it is; its removal hands the step on.
            while (f->getActionByTag(kPlaybackActionTag)) f->stopActionByTag(kPlaybackActionTag);
            eng::Action* leave = nullptr;
            // For types 5 to 8 the body swells and fades on the spot in 0.2 seconds. Any other
            // type empties the blood bar and sends the fighter spinning off in 0.5 seconds.
            if (actionType >= 5 && actionType <= 8) {
                if (AnimationRole* body = f->getBodyNode()) {
                    body->stopAllActions();
                    body->runAction(eng::Spawn::create({eng::ScaleTo::create(0.2f, 1.5f), eng::FadeOut::create(0.2f)}));
                }
                leave = eng::Sequence::create(
                    {eng::DelayTime::create(0.2f), eng::CallFunc::create([this, f] { removeRoleFromBattle(f); })});
            } else {
                bloodAni(f, 0);
                srand48(static_cast<long>(tiq_getUptime()));
                // lrand48 stays below 2147483648, so both numbers are at least 0 and below 1. r1
                // picks one of two end points and r2 shifts it.
                const double r1 = static_cast<double>(lrand48()) / 2147483648.0;
                const double r2 = static_cast<double>(lrand48()) / 2147483648.0;
                const eng::Rect v = VisibleRect::getVisibleRect();
                const double x = f->gridX, y = f->gridY;
                const double left = v.origin.x, top = v.origin.y + v.size.height, right = v.origin.x + v.size.width;
                eng::Vec2 edge;
                if (getFace(f->pkPos) == 1) {
                    edge = r1 < 0.5 ? eng::Vec2(static_cast<float>(left + r2 * x), static_cast<float>(top))
                                    : eng::Vec2(0, static_cast<float>(top + r2 * y));
                } else {
                    edge = r1 < 0.5 ? eng::Vec2(static_cast<float>(right - r2 * x), 0)
                                    : eng::Vec2(static_cast<float>(right), static_cast<float>(r2 * y));
                }
                leave = eng::Sequence::create(
                    {eng::Spawn::create({eng::RotateBy::create(0.5f, 360), eng::MoveTo::create(0.5f, edge)}),
                     eng::CallFunc::create([this, f] { removeRoleFromBattle(f); })});
            }
            if (leave) {
                // This is the tag that isLeaving tests: until the removal the actor's step
                // callbacks return early, and stopPlaybackActions lets the exit run on.
                leave->setTag(kLeaveActionTag);
                f->runAction(leave);
            }
            break;
        }
        case ROUND_STATE_JOIN:
            addJoiningFighter(e);
            break;
        default:
            break;
        }
    }
}

void BattleLayer::addJoiningFighter(Velmora_RoundState& e) {
    const int slot = e.position;
    if (!inField(slot)) {
        eng::log("round %d: fighter joining slot %d ignored", curRound, slot);
        // No fighter will take over the entry's texts and lists, so they are released here.
        velmora_freeRoundState(e);
        return;
    }
    if (VelmoraBattleRole* old = getRoleByPos(slot)) {
        eng::log("round %d: slot %d taken, the joining fighter replaces it", curRound, slot);
        // Taken out at once and without an exit, so that the slot's tag is free before addChild;
        // if it was the acting fighter, the chain is handed on.
        removeRoleFromBattle(old);
    }
    auto* f = new VelmoraBattleRole(getPosY(slot));  // autoreleased
    f->ownerLayer = this;
    f->roleId = 0;
    f->pkPos = static_cast<int8_t>(slot);
    f->lookType = e.look;
    f->boundAniType = e.overlayLook;
    f->r = e.r;
    f->g = e.g;
    f->b = e.b;
    f->values[1] = static_cast<int32_t>(e.maxHp);
    f->values[3] = static_cast<int32_t>(e.maxMp);
    f->setRoleName(e.name, e.name ? e.nameLen : 0);
    // Lists 0 and 1 are set here; addFighter sets a third one as well.
    f->setSkills(0, e.skillCount1, e.skills1);
    f->setSkills(1, e.skillCount2, e.skills2);
    // The fighter owns these now; cleared so that freeing the round record does not release them
    // too.
    e.look = e.overlayLook = e.name = nullptr;
    e.skills1 = e.skills2 = nullptr;
    e.skillCount1 = e.skillCount2 = 0;
    f->initRoleAni();
    f->gridX = getPosX(slot);
    f->gridY = getPosY(slot);
    f->direction = getFace(slot);
    f->setPosition(static_cast<float>(f->gridX), static_cast<float>(f->gridY));
    f->stand();
    f->updateMotions(static_cast<int32_t>(e.status));
    f->updateCurPkBlood(static_cast<int32_t>(e.hp));
    f->updateCurPkSprit(static_cast<int32_t>(e.mp));
    addChild(f, VisibleRect::getVisibleHeight() - f->gridY, slot);
}

void BattleLayer::bloodAni(VelmoraBattleRole* f, int32_t h) {
    if (!f) return;
    const int32_t old = f->getCurPkBlood();
    // Stored before the early return, so the value is right even while quick play keeps the
    // numbers off.
    f->updateCurPkBlood(h);
    if (old == h || quietNumbers) return;
    char text[32];
    // Widened first, since the difference of two 32-bit values can overflow. From 500 to 320 gives
    // 180 and a red "-180"; from 320 to 500 gives -180 and a cyan "180" without a sign.
    const int64_t diff = static_cast<int64_t>(old) - static_cast<int64_t>(h);
    std::snprintf(text, sizeof text, diff > 0 ? "-%lld" : "%lld", static_cast<long long>(diff > 0 ? diff : -diff));
    QNLableTTF* label = QNLableTTF::createWithBMFont(kNumberFont, text);
    if (!label) return;
    label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    eng::Action* run = nullptr;
    if (diff > 0) {
        label->setPosition(static_cast<float>(f->gridX), static_cast<float>(f->gridY + 100));
        label->setColor(eng::Color3B(255, 0, 0));
        label->setScale(0.1f);
        run = eng::Sequence::create(
            {eng::ScaleTo::create(0.1f, 1.95f, 1.5f), eng::ScaleTo::create(0.1f, 0.975f, 0.75f), eng::DelayTime::create(0.5f),
             eng::Spawn::create({eng::MoveBy::create(0.5f, eng::Vec2(0, 40)), eng::FadeOut::create(0.5f)}),
             eng::CallFunc::create([label] { removeNodeCb(label); })});
    } else {
        label->setScaleX(0.975f);
        label->setScaleY(0.75f);
        label->setPosition(static_cast<float>(f->gridX), static_cast<float>(f->gridY));
        label->setColor(eng::Color3B(0, 255, 255));
        run = eng::Sequence::create({eng::Spawn::create({eng::MoveBy::create(1.0f, eng::Vec2(0, 80)), eng::FadeOut::create(1.0f)}),
                                     eng::CallFunc::create([label] { removeNodeCb(label); })});
    }
    addChild(label, kLabelZ);
    label->runAction(run);
}

void BattleLayer::removeRoleFromBattle(VelmoraBattleRole* f) {
    // A fighter already taken out no longer has this layer as its parent, so a second call does
    // nothing.
    if (!f || f->getParent() != this) return;
    // This can run from the fighter's own exit action, so the reference keeps it alive until the
    // function returns.
    eng::RefPtr<VelmoraBattleRole> keep(f);
    const bool carriedTheStep = f == stepActor;
    f->removeFromParent();
    // The actor's own chain died with it: the layer takes the step over, once.
    if (carriedTheStep) {
        if (curPkRoundAttack && curPkRoundAttack->attacks) {
            // The callback that clears the red tint will not run for a removed actor, so its
            // targets get their normal colour back here.
            const int i = curAttackIndex - 1;
            if (i >= 0 && i < curPkRoundAttack->attackCount) {
                const Velmora_RoundAttack& a = curPkRoundAttack->attacks[i];
                for (int k = 0; a.targets && k < a.targetCount; ++k)
                    if (VelmoraBattleRole* t = getRoleByPos(a.targets[k].position); t && t->getBodyNode())
                        t->getBodyNode()->setColor(eng::Color3B(255, 255, 255));
            }
        }
        // Also clears stepActor, which keeps the hand-over to a single step.
        delayPlayRoundAttack(kStepPause);
    }
}
