#pragma once
// The battle screen over the map scene (a child of the game scene with tag
// GameScene::kBattleLayerTag, z 10, while a battle runs). Up to twenty fighters stand on a
// fixed grid, the player gives the commands of the own fighter (the hero) and pet each
// round, the server's round results are played back. While any battle layer lives the map
// world is hidden and the main role stands still.
//
// Slots: the server numbers the fighters 0-19 (side A 0-9: main fighters 0-4, pets 5-9;
// side B 10-19: pets 10-14, main fighters 15-19). The screen draws the player's side in
// cells 10-19, so for a player on side A the sides are mirrored (getScreenPos). Messages
// always carry server slots; a fighter's node tag is its server slot.
#include <cstdint>
#include <functional>

#include "Common/CommonLayer.h"
#include "Net/velmora_battle.h"

namespace eng {
class Action;
class CallFunc;
}
class GameScene;
class VelmoraBattleRole;
// The remembered auto-battle commands: the last hero and pet commands given by hand, with
// their targets as screen slots, replayed for a number of rounds. A zero-filled tracked
// allocation that outlives battles (32 bytes).
struct PkAutoActionSt {
    int32_t isActive;
    uint8_t manActionType;
    int8_t manTargetPos;
    int32_t manActionParam;
    int32_t petId;  // the pet whose command is recorded, 0 until one is
    uint8_t petActionType;
    int8_t petTargetPos;
    int32_t petActionParam;
    int32_t leftRounds;
    uint32_t startTick;  // tiq_getUptime when auto battle went on or its round began
};
static_assert(sizeof(PkAutoActionSt) == 32);

class BattleLayer : public CommonLayer {
public:
    enum velmoraPkState {
        PK_STATE_MAN_OPTION = 0,     // the hero's command panel
        PK_STATE_MAN_SELECT = 1,     // the hero's target choice
        PK_STATE_PET_OPTION = 2,     // the pet's command panel
        PK_STATE_PET_SELECT = 3,     // the pet's target choice
        PK_STATE_WAIT_RESULT = 4,    // commands sent, waiting for the round
        PK_STATE_PLAYING = 5,        // a round is played back
        PK_STATE_AUTO = 6,           // auto battle sends the remembered commands
        PK_STATE_WATCHING = 7,       // the player only watches
        PK_STATE_INIT = 8,           // set up, no round opened yet
    };
    enum PkActionType {
        PK_ACTION_PHYSICAL_ATTACK = 1,
        PK_ACTION_USE_PROP = 2,
        PK_ACTION_DEFEND = 3,
        PK_ACTION_CALL_PET_BACK = 6,
        PK_ACTION_CATCH = 7,
        PK_ACTION_RUN_AWAY = 8,
    };
    static constexpr int kSlotCount = 20;
    // Children by tag.
    static constexpr int kManPanelTag = 1000, kManSelectTag = 1001, kPetPanelTag = 1002, kPetSelectTag = 1003,
                         kSkillWheelTag = 1004, kAutoMenuTag = 1005, kPackageTag = 1006, kTimePanelTag = 1007,
                         kTimeLabelTag = 1008, kRoundPanelTag = 1009;
    static constexpr int kSkillIdTag = 100;  // child of a wheel button holding the skill id
    static constexpr int kCountdownSeconds = 30;

    BattleLayer();  // autoreleased
    ~BattleLayer() override;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    // Sets the battle up from the record and takes its fighter array over (the record's
    // pointer is cleared). Fighters of server slots outside 0-19 are dropped with their texts.
    void initBattle(Velmora_Protocal_3_1* record, GameScene* scene);
    void closeBattle();

    // ---- slots and cells --------------------------------------------------------------------
    // Screen slot of a server slot (and back); -1 for a slot outside 0-19.
    int getScreenPos(int slot) const;
    int getPosX(int slot) const;  // 0 outside the grid
    int getPosY(int slot) const;
    int getFace(int slot) const;  // 1 for cells 0-9, 5 otherwise
    static bool isSameSide(int a, int b) { return (a < 10) == (b < 10); }
    VelmoraBattleRole* getRoleByPos(int slot) const;
    VelmoraBattleRole* getMe() const { return getRoleByPos(mySlot); }
    VelmoraBattleRole* getPet() const { return getRoleByPos(myPetSlot); }
    // Every live battle layer; the last one to go brings the map world back.
    static int liveLayers() { return liveLayers_; }

    // ---- command phase ----------------------------------------------------------------------
    void startNewActionRound(bool first);
    void velmora_pkSetActionState(int state);
    void roleClickedCB(int slot);
    void usePackageObj(int gridId);
    void doAfterSelectPet();
    void setPkChat(int slot, int type, long len1, char* text1, long len2, char* text2);
    int getDefaultTargetPos(int ownSlot, int sameSide) const;
    static bool isSameSideForAction(int type);
    // Types whose sent target becomes the fighter's remembered one.
    static bool remembersTarget(int type);
    void showManSelect();
    void showPetSelect();
    void clearSelectTag();
    void uploadManOptionAndShowPetOption();
    int getNextTargetPos(int a) const;
    int getPreviousTargetPos(int a) const;
    int getNextNeighbourTargetPos(int a) const;
    int getPreviousNeighbourTargetPos(int a) const;

    void onClickPhysicalAttack();
    void onClickCatch();
    void onClickDefend();
    void onClickRunAway();
    void onClickMagicAttack();
    void onClickUseProp();
    void onClickCallPet();
    void onClickCallPetBack();
    void onClickPetPhysicalAttack();
    void onClickPetMagicAttack();
    void onClickPetDefend();
    void onSelectedSkill(eng::Ref* sender);
    void onClickBackToManPannel();
    void onClickBackToPetPannel();
    void onClickAuto();
    void onClickCancelAuto();

    // ---- auto battle, time-out and heartbeat ------------------------------------------------
    // Drops a record made for another pet than the one on the field.
    bool canAutoAction();
    void setManAutoAction(int type, int target, int param);
    void setPetAutoAction(int petId, int type, int target, int param);
    void velmora_startAutoAction(int rounds);
    void checkAutoAction();
    void actionTimeOutCheck();
    void sendPkHeart(float elapsed);
    static constexpr uint32_t kTimeOutMs = 30000;
    static constexpr float kHeartSeconds = 60.0f;
    static constexpr const char* kHeartKey = "sendPkHeart";
    // The return to login forgets the commands of the role that played.
    static void freeAutoAction();

    // ---- panels -----------------------------------------------------------------------------
    void updateRoundPanel(int round);
    void showTimePanel();
    void hideTimePanel();
    void updateTimeLabel();
    void showManPanel();
    void hideManPanel();
    void showPetPanel();
    void hidePetPanel();
    void showSkillList();
    void showPetSkillList();
    void hideSkillList();

    // ---- round playback -----------------------------------------------------------------------
    enum PkResultType {
        PK_RESULT_NOTHING = 0,
        PK_RESULT_ITEM_BLOOD = 9,
        PK_RESULT_ITEM_SPRIT = 10,
    };
    // Tags of the playback's own actions, on the layer and on the fighters, and of a
    // fighter's removal.
    static constexpr int kPlaybackActionTag = 0x5E5E, kLeaveActionTag = 0x5E5F;
    static constexpr int kLabelZ = 10000;
    static constexpr uint32_t kWatchdogMs = 10000;  // no step for this long: the rest is quick-played
    static constexpr int kQuickPlayAll = 100;

    // Takes the record over (null: only frees the round in play and resets the fighters).
    void initPkRoundAttack(Velmora_Protocal_3_3* record);
    void setPkAniOverNow();
    Velmora_Protocal_3_3* getCurPkRoundAttack() const { return curPkRoundAttack; }
    int getQuickPlayCount() const { return quickPlayCount; }
    int getCurAttackIndex() const { return curAttackIndex; }
    uint32_t getPlayGeneration() const { return playGeneration; }
    void freeCurPkRoundAttack();
    void resetPkRoles();
    void playRoundAttack(float unused);
    void playRoundAttack0() { playRoundAttack(0); }
    void delayPlayRoundAttack(float seconds);
    void quickPlayRoundAttack();
    void showSkillNameAni(const char* frame, bool casterOnUpperSide);
    // A whole-side effect at screen cell 12 (caster above) or 7.
    void playEffect(const char* name, bool casterOnUpperSide);
    void stopEffect(const char* name);
    static void removeNodeCb(eng::Node* node);

    // ---- fighter state changes --------------------------------------------------------------
    // The type only picks the removal: 5-8 fade out in place, any other spins off the field.
    void updateRoleState(int count, Velmora_RoundState* states, int actionType);
    void updateCurRoleState(int index);
    void bloodAni(VelmoraBattleRole* fighter, int32_t hp);
    void removeRoleFromBattle(VelmoraBattleRole* fighter);

    int32_t battleId = 0;
    uint8_t curRound = 0;
    bool isWatching = false;
    int32_t mySlot = -1;
    int32_t myPetSlot = -1;
    bool isSwapSide = false;
    int velmora_curPkState = PK_STATE_INIT;
    int32_t roundStartTick = 0;
    int32_t autoRoundLimit = 25;
    int32_t manActionTargetPos = 0;
    int32_t petActionTargetPos = 0;
    int32_t curActionType = -1;
    int32_t curActionParam = 0;
    int32_t countdown = 0;
    bool isManPanelShown = false;
    bool isPetPanelShown = false;

    static int firstInit;
    static int32_t colX[kSlotCount];
    static int32_t rowY[kSlotCount];
    static int32_t last_manActionTargetPos;
    static int32_t last_petActionTargetPos;
    static PkAutoActionSt* pkAutoAction;
    // Back to a fresh process: no grid, no remembered targets, no auto record.
    static void resetStatics();

private:
    void addFighter(Velmora_PkRoleInfo& entry);
    void computeGrid();
    void stopVoice();
    void cleanUpCommands();
    void skillWheel(VelmoraBattleRole* subject, bool hero);
    eng::Node* oneButtonMenu(const char* caption, int tag, void (BattleLayer::*handler)());
    void sendPetCommand();

    // Playback steps of one round; every continuation checks the generation it was made in.
    void playAction(Velmora_RoundAttack& a, int i);
    void physicalAttack(int i);
    void physicalAttackMoveToCb(int i);
    void physicalAttackMoveBackCb(int i);
    void physicalAttackEndCb(int i);
    void physicalEffectCb(VelmoraBattleRole* target);
    void runAway(int i);
    void runCb(int i);
    void runBackCb(int i);
    void catchPet(int i);
    void useItem(int i, const char* effect);
    void castSkill(int i);
    void finishRoundCb(int i);
    void endOfRound();
    void applyLater(float seconds, int i);
    // Runs on the node, tagged as playback, unless the round has changed when it is due.
    void runStep(eng::Node* node, eng::Action* before, std::function<void()> then);
    eng::CallFunc* step(std::function<void()> then);
    // The actor whose own actions carry the next step, or null when the layer does.
    VelmoraBattleRole* actorOf(int i) const;
    bool isLeaving(VelmoraBattleRole* f) const;
    void addJoiningFighter(Velmora_RoundState& e);
    void stopPlaybackActions();

    Velmora_Protocal_3_3* curPkRoundAttack = nullptr;
    int curAttackIndex = 0;
    int quickPlayCount = 0;
    uint32_t playGeneration = 0;
    uint32_t lastStepTick = 0;
    bool quietNumbers = false;  // while a quick play applies changes
    VelmoraBattleRole* stepActor = nullptr;  // a child while set
    static int liveLayers_;
};
