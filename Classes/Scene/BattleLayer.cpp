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
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/JniUtil.h"
#include "Util/ResourceName.h"
#include "Util/Utils.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/CallFunc.h"
#include "eng/DelayTime.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/RefInt.h"
#include "eng/ScaleTo.h"
#include "eng/Sequence.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrameCache.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"
#include "gui/RichText.h"

int BattleLayer::firstInit = 0;
int32_t BattleLayer::colX[kSlotCount] = {};
int32_t BattleLayer::rowY[kSlotCount] = {};
int32_t BattleLayer::last_manActionTargetPos = -1;
int32_t BattleLayer::last_petActionTargetPos = -1;
PkAutoActionSt* BattleLayer::pkAutoAction = nullptr;
int BattleLayer::liveLayers_ = 0;

namespace {
constexpr const char* kSheet = "gameui/battle.plist";
constexpr const char* kButtonPicture = "gui/btn_xiaoyuan.png";
constexpr const char* kNumberFont = "fonts/number1.fnt";
constexpr int kPanelZ = 10000;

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

void removeTag(eng::Node* parent, int tag) {
    if (eng::Node* n = parent->getChildByTag(tag)) n->removeFromParent();
}

eng::Sprite* frameOrNull(const char* name) {
    if (!eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) return nullptr;
    return eng::Sprite::createWithSpriteFrameName(name);
}

// Places 1-6 of the skill wheel, with the list and entry each shows.
struct WheelPlace {
    float x, y;
    int list, entry;
};
constexpr WheelPlace kWheel[6] = {{0, 97, 0, 1}, {-85, 49, 0, 0}, {0, -97, 1, 1},
                                  {-85, -49, 1, 0}, {85, 49, 2, 1}, {85, -49, 2, 0}};
} // namespace

void BattleLayer::resetStatics() {
    (void)hooked;
    firstInit = 0;
    std::fill(std::begin(colX), std::end(colX), 0);
    std::fill(std::begin(rowY), std::end(rowY), 0);
    last_manActionTargetPos = last_petActionTargetPos = -1;
    VELMORA_FREE(pkAutoAction);
    pkAutoAction = nullptr;
}

// ---- lifecycle ----------------------------------------------------------------------------

BattleLayer::BattleLayer() {
    VELMORA_ADD_CLASS_ADDR(this);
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
    eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet);
}

BattleLayer::~BattleLayer() {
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

void BattleLayer::stopVoice() {
    JniUtil::stopPlayingRecord();
    isPlayingSpeech = false;
    clearAllNewSpeechId();
    Utils::resumeMusic();
}

void BattleLayer::onEnter() {
    CommonLayer::onEnter();
    scheduleUpdate();
}

void BattleLayer::onExit() {
    unscheduleUpdate();
    CommonLayer::onExit();
}

void BattleLayer::update(float) {
    checkAutoAction();
    actionTimeOutCheck();
}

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
    auto row = [&](int first, int x, int y) {
        colX[first] = x;
        rowY[first] = y;
        for (int i = first + 1; i < first + 5; ++i) {
            colX[i] = colX[i - 1] + colStep;
            rowY[i] = rowY[i - 1] + rowStep;
        }
    };
    row(0, L + 300, T - 156);
    row(5, colX[0] + 80, rowY[0] + spaceVerY);
    row(10, R - 204, B + 195);
    row(15, colX[10] + 80, rowY[10] + spaceVerY);
    eng::log("rowY[0]:%ld, rowY[5]:%ld", static_cast<long>(rowY[0]), static_cast<long>(rowY[5]));
}

int BattleLayer::getScreenPos(int slot) const {
    if (slot < 0 || slot >= kSlotCount) return -1;
    static constexpr int T[5] = {15, 17, 19, 21, 23};
    return isSwapSide ? T[slot % 5] - slot : slot;
}

int BattleLayer::getPosX(int slot) const {
    const int s = getScreenPos(slot);
    return s < 0 ? 0 : colX[s];
}

int BattleLayer::getPosY(int slot) const {
    const int s = getScreenPos(slot);
    return s < 0 ? 0 : rowY[s];
}

int BattleLayer::getFace(int slot) const {
    const int s = getScreenPos(slot);
    return s >= 0 && s < 10 ? 1 : 5;
}

VelmoraBattleRole* BattleLayer::getRoleByPos(int slot) const {
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    return dynamic_cast<VelmoraBattleRole*>(getChildByTag(slot));
}

// ---- set-up -------------------------------------------------------------------------------

void BattleLayer::initBattle(Velmora_Protocal_3_1* record, GameScene*) {
    if (!firstInit) {
        firstInit = 1;
        last_manActionTargetPos = last_petActionTargetPos = -1;
        VELMORA_FREE(pkAutoAction);
        pkAutoAction = nullptr;
        computeGrid();
    }
    velmora_curPkState = PK_STATE_INIT;
    freeCurPkRoundAttack();
    manActionTargetPos = petActionTargetPos = 0;
    mySlot = myPetSlot = -1;
    curActionType = -1;
    curActionParam = 0;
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
        autoRoundLimit = (me->stateFlags & 0x8000) ? 999 : (me->stateFlags & 0x4) ? 200 : 25;
        mySlot = record->ownPosition;
        myPetSlot = mySlot <= 4 ? mySlot + 5 : mySlot - 5;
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
        velmora_freePkRole(e);
    }
    VELMORA_FREE(record->roles);
    record->roles = nullptr;
    if (!me) return;
    roundStartTick = static_cast<int32_t>(tiq_getUptime());
    if (!isWatching && pkAutoAction) {
        VelmoraBattleRole* pet = getPet();
        if (pet && pet->roleId != pkAutoAction->petId) {
            VELMORA_FREE(pkAutoAction);
            pkAutoAction = nullptr;
        }
    }
}

// Takes the entry's texts and lists over (its pointers are cleared).
void BattleLayer::addFighter(Velmora_PkRoleInfo& e) {
    const int slot = e.position;
    if (VelmoraBattleRole* old = getRoleByPos(slot)) {
        eng::log("battle %d: slot %d given twice, the later fighter stands there", battleId, slot);
        old->removeFromParent();
    }
    auto* f = new VelmoraBattleRole(getPosY(slot));  // autoreleased
    f->ownerLayer = this;
    f->roleId = e.roleId;
    f->pkPos = e.position;
    f->lookType = e.look;
    f->boundAniType = e.overlayLook;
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
    const int cell = getScreenPos(slot);
    if ((cell >= 0 && cell <= 4) || cell == 10 || cell == 11) f->touchMaxRight = 40;
    else f->touchMaxLeft = 40;
    f->stand();
    f->updateMotions(static_cast<int32_t>(e.status));
    f->updateCurPkBlood(static_cast<int32_t>(e.hp));
    f->updateCurPkSprit(static_cast<int32_t>(e.mp));
    addChild(f, VisibleRect::getVisibleHeight() - f->gridY, slot);
}

// ---- the command phase --------------------------------------------------------------------

void BattleLayer::cleanUpCommands() {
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
    // The heartbeat belongs to the wait for a round result (filled with auto battle).
    if (state != PK_STATE_WAIT_RESULT) heartbeatScheduled = false;
    else heartbeatScheduled = true;
    velmora_curPkState = state;
}

void BattleLayer::startNewActionRound(bool first) {
    if (isWatching) {
        velmora_pkSetActionState(PK_STATE_WATCHING);
    } else {
        if (canAutoAction() && pkAutoAction && pkAutoAction->roundsLeft > 0) {
            pkAutoAction->startTick = tiq_getUptime();
            velmora_pkSetActionState(PK_STATE_AUTO);
        } else {
            velmora_pkSetActionState(PK_STATE_MAN_OPTION);
        }
        VelmoraRole* me = GlobalData::getMainRole();
        if (!first && me) velmora_send_3_10(battleId, curRound, me->roleId);
    }
    if (!first) curRound = static_cast<uint8_t>(curRound + 1);
    updateRoundPanel(curRound);
}

bool BattleLayer::isSameSideForAction(int type) {
    switch (type) {
    case 2: case 70: case 71: case 120: case 121: case 170: case 171: return true;
    default: return false;
    }
}

bool BattleLayer::remembersTarget(int type) {
    return type == 1 || (type >= 50 && type <= 61) || (type >= 100 && type <= 111) || (type >= 150 && type <= 161);
}

int BattleLayer::getDefaultTargetPos(int ownSlot, int sameSide) const {
    const bool sideA = (ownSlot < 10) == (sameSide != 0);
    const int mainRow = sideA ? 0 : 15, petRow = sideA ? 5 : 10;
    for (int row : {mainRow, petRow})
        for (int s = row; s < row + 5; ++s)
            if (VelmoraBattleRole* f = getRoleByPos(s); f && f->getCurPkBlood() != 0) return s;
    return petRow;
}

void BattleLayer::showManSelect() {
    const bool same = isSameSideForAction(curActionType);
    velmora_pkSetActionState(PK_STATE_MAN_SELECT);
    const int last = last_manActionTargetPos;
    manActionTargetPos = last != -1 && isSameSide(mySlot, last) == same && getRoleByPos(last)
                             ? last
                             : getDefaultTargetPos(mySlot, same);
    oneButtonMenu("取消", kManSelectTag, &BattleLayer::onClickBackToManPannel);
    roleClickedCB(manActionTargetPos);
}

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
        velmora_pkSetActionState(PK_STATE_WAIT_RESULT);
    }
}

void BattleLayer::sendPetCommand() {
    VelmoraBattleRole* pet = getPet();
    if (!pet) return;
    velmora_send_3_2(battleId, curRound, pet->pkPos, static_cast<uint8_t>(curActionType),
                     static_cast<int8_t>(petActionTargetPos), curActionParam);
    setPetAutoAction(pet->roleId, curActionType, petActionTargetPos, curActionParam);
    if (remembersTarget(curActionType)) last_petActionTargetPos = petActionTargetPos;
}

void BattleLayer::uploadManOptionAndShowPetOption() {
    velmora_send_3_2(battleId, curRound, static_cast<int8_t>(mySlot), static_cast<uint8_t>(curActionType),
                     static_cast<int8_t>(manActionTargetPos), curActionParam);
    setManAutoAction(curActionType, manActionTargetPos, curActionParam);
    if (remembersTarget(curActionType)) last_manActionTargetPos = manActionTargetPos;
    velmora_pkSetActionState(getPet() ? PK_STATE_PET_OPTION : PK_STATE_WAIT_RESULT);
}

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

void BattleLayer::doAfterSelectPet() {
    if (velmora_curPkState != PK_STATE_MAN_OPTION) return;
    hideManPanel();
    velmora_pkSetActionState(getPet() ? PK_STATE_PET_OPTION : PK_STATE_WAIT_RESULT);
}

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
        velmora_addWorldMsg(type, f->roleId, static_cast<int>(len1 + len2), line, -1, 0, nullptr);
    }
    VELMORA_FREE(text1);
    if (type == 3 || type == 5) {
        VELMORA_FREE(f->chatText);
        f->chatText = text2;
        f->chatTextLen = static_cast<int>(len2);
        f->showChat(true);
    } else {
        VELMORA_FREE(text2);
    }
}

int BattleLayer::getNextTargetPos(int a) const {
    if (a < 0 || a >= kSlotCount) return a;
    const int base = a < 10 ? 0 : 10;
    for (int k = 1; k < 10; ++k) {
        const int s = base + (a - base + k) % 10;
        if (getRoleByPos(s)) return s;
    }
    return a;
}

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
int otherRow(int a) { return a < 10 ? (a + 5) % 10 : (a - 5) % 10 + 10; }
} // namespace

int BattleLayer::getNextNeighbourTargetPos(int a) const {
    if (a < 0 || a >= kSlotCount) return a;
    const int o = otherRow(a);
    if (getRoleByPos(o)) return o;
    const int n = getNextTargetPos(o);
    return n == o ? a : n;
}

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

void BattleLayer::onClickCallPet() {
    VelmoraBattleRole* me = getMe();
    if (!me) return;
    velmora_send_3_6(battleId, curRound, static_cast<int8_t>(mySlot), me->roleId);
    Tlv_waitMsgbox::show();
}

// Auto battle fills these; until then nothing is remembered and nothing acts.
void BattleLayer::onClickAuto() {}
void BattleLayer::onClickCancelAuto() {}
bool BattleLayer::canAutoAction() const { return false; }
void BattleLayer::setManAutoAction(int, int, int) {}
void BattleLayer::setPetAutoAction(int, int, int, int) {}
void BattleLayer::checkAutoAction() {}
void BattleLayer::actionTimeOutCheck() {}

// ---- panels -------------------------------------------------------------------------------

void BattleLayer::updateRoundPanel(int round) {
    removeTag(this, kRoundPanelTag);
    eng::Node* panel = panelAt(this, VisibleRect::top(), kPanelZ, kRoundPanelTag);
    if (eng::Sprite* plate = frameOrNull("dyhh.png")) {
        plate->setAnchorPoint(eng::Vec2(0.5f, 1));
        plate->setPosition(20, 30);
        panel->addChild(plate, -1);
    }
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
    panel->runAction(eng::Sequence::create(
        {eng::DelayTime::create(1), eng::CallFunc::create([this] { updateTimeLabel(); })}));
}

void BattleLayer::hideTimePanel() { removeTag(this, kTimePanelTag); }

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
    int nodeId;
    float scale;
    void (BattleLayer::*handler)();
};

QNButton* captionButton(BattleLayer* layer, const char* caption, void (BattleLayer::*handler)()) {
    eng::MenuItem::Callback cb;
    if (handler) cb = [layer, handler](eng::Ref*) { (layer->*handler)(); };
    return QNButton::create(kButtonPicture, caption, captionStyle(), cb);
}

// The bottom-right place of a one-button menu standing at the visible centre.
void placeBottomRight(QNButton* b) {
    const int W = VisibleRect::getVisibleWidth() / 2, H = VisibleRect::getVisibleHeight() / 2;
    const eng::Size s = b->getContentSize();
    b->setPosition(static_cast<float>(W) - s.width / 2 - 20, s.height / 2 + 25 - static_cast<float>(H));
    b->setScale(1.3f);
}
} // namespace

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
    if (canAutoAction()) {
        QNButton* b = captionButton(this, "自动", &BattleLayer::onClickAuto);
        placeBottomRight(b);
        menu->addChild(b);
    }
}

void BattleLayer::hideManPanel() {
    if (!isManPanelShown) return;
    if (eng::Node* n = getChildByTag(kManPanelTag)) {
        n->removeFromParent();
        isManPanelShown = false;
    }
    GuideLayer::close();  // a tutorial pointing at the panel's buttons goes with them
}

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
        if (mp < s.cost) b->setColor(eng::Color3B(196, 196, 196));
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
    QNButton* back = captionButton(this, "返回", hero ? &BattleLayer::onClickBackToManPannel
                                                      : &BattleLayer::onClickBackToPetPannel);
    back->setPosition(0, 0);
    back->setScale(1.3f);
    menu->addChild(back);
}

void BattleLayer::onClickUseProp() {
    removeTag(this, kPackageTag);
    PackageLayer* bag = PackageLayer::create(PackageLayer::PACKAGE_USE_IN_PK);
    if (!bag) return;
    bag->setScale(0.2f);
    bag->runAction(eng::Sequence::create({eng::ScaleTo::create(0.15f, 1.1f), eng::ScaleTo::create(0.15f, 1.0f)}));
    addChild(bag, 10001, kPackageTag);
}

// ---- round playback -----------------------------------------------------------------------

void BattleLayer::freeCurPkRoundAttack() {
    velmora_free_3_3(curPkRoundAttack);
    curPkRoundAttack = nullptr;
    quickPlayCount = 0;
}

void BattleLayer::initPkRoundAttack(Velmora_Protocal_3_3* record) {
    if (record == curPkRoundAttack) return;
    freeCurPkRoundAttack();
    curPkRoundAttack = record;
}

void BattleLayer::setPkAniOverNow() {
    if (velmora_curPkState != PK_STATE_PLAYING || !curPkRoundAttack) return;
    quickPlayCount = curPkRoundAttack->attackCount > 0 ? curPkRoundAttack->attackCount : 0;
}
