#pragma once
// The battle screen over the map scene (a child of the game scene with tag
// GameScene::kBattleLayerTag while a battle runs). For now it keeps what the battle messages
// give it: the battle id and round that the handlers compare, the command-phase state, the
// fighters by server slot (their ids, texts and skill lists) and the round being played;
// the grid, the panels and the playback draw nothing yet.
#include <cstdint>

#include "Common/CommonLayer.h"
#include "Net/velmora_battle.h"

class GameScene;

class BattleLayer : public CommonLayer {
public:
    // Command-phase states.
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
    static constexpr int kSlotCount = 20;

    // One fighter, by server slot. The texts and lists are tracked and freed with the layer.
    struct Fighter {
        bool present;
        int32_t roleId;
        char* look;
        char* overlayLook;
        uint8_t r, g, b;
        int32_t nameLen;
        char* name;
        uint32_t status, maxHp, hp, maxMp, mp;
        int8_t skillCount[3];
        Velmora_PkSkillInfo* skills[3];
        char* chatText;  // the bubble of battle chat on the scene and team channels
        int32_t chatTextLen;
    };

    BattleLayer();  // autoreleased
    ~BattleLayer() override;

    // Sets the battle up from the record and takes its fighter array over (the record's
    // pointer is cleared); fighters of slots outside 0-19 are dropped with their texts.
    void initBattle(Velmora_Protocal_3_1* record, GameScene* scene);
    // Removes the layer from its parent.
    void closeBattle();
    // Opens a command round: state 7 when watching, else 0. Unless it is the first, reports
    // the finished round (0x1213 with the main role's id; not while watching) and advances
    // the round number, wrapping at 256.
    void startNewActionRound(bool first);
    void velmora_pkSetActionState(int state);
    // Frees the round held and takes this one over.
    void initPkRoundAttack(Velmora_Protocal_3_3* record);
    // A chat line of the fighter at slot: name and text go to the chat store as one line
    // under the fighter's role id; on channels 3 and 5 the text becomes its bubble. Takes
    // both texts over in every case.
    void setPkChat(int slot, int type, long len1, char* text1, long len2, char* text2);
    // While a round plays (state 5), its remaining actions finish without animation.
    void setPkAniOverNow();
    // After a pet was called from the hero panel, in state 0 only: the pet's command (2) with
    // a pet on the field, else 4.
    void doAfterSelectPet();

    const Fighter* getFighter(int slot) const;
    Velmora_Protocal_3_3* getCurPkRoundAttack() const { return curPkRoundAttack; }
    int getQuickPlayCount() const { return quickPlayCount; }

    int32_t battleId = 0;
    uint8_t curRound = 0;
    bool isWatching = false;
    int32_t mySlot = -1;
    int32_t myPetSlot = -1;
    int velmora_curPkState = PK_STATE_INIT;

private:
    void freeFighter(Fighter& f);
    void freeCurPkRoundAttack();

    Fighter fighters_[kSlotCount] = {};
    Velmora_Protocal_3_3* curPkRoundAttack = nullptr;
    int quickPlayCount = 0;
};
