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

#include "Common/CommonLayer.h"
#include "Net/velmora_battle.h"

class GameScene;
class VelmoraBattleRole;
// The remembered auto-battle commands (filled by auto battle); a tracked allocation.
struct PkAutoActionSt {
    int32_t petId;
    int32_t roundsLeft;
    uint32_t startTick;
};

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

    // ---- auto battle and time-out (thin until auto battle is built) -------------------------
    bool canAutoAction() const;
    void setManAutoAction(int type, int target, int param);
    void setPetAutoAction(int petId, int type, int target, int param);
    void checkAutoAction();
    void actionTimeOutCheck();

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

    // ---- round playback (filled by the playback) --------------------------------------------
    void initPkRoundAttack(Velmora_Protocal_3_3* record);
    void setPkAniOverNow();
    Velmora_Protocal_3_3* getCurPkRoundAttack() const { return curPkRoundAttack; }
    int getQuickPlayCount() const { return quickPlayCount; }
    void freeCurPkRoundAttack();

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
    bool heartbeatScheduled = false;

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

    Velmora_Protocal_3_3* curPkRoundAttack = nullptr;
    int quickPlayCount = 0;
    static int liveLayers_;
};
