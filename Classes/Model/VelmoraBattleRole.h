#pragma once
// One fighter on the battle screen: a map role with a server slot and grid cell, a touch
// box that reports taps to its battle layer, a bouncing select arrow, the status-flag word
// with a looping effect per status, HP and MP bars and the fighter's three skill lists.
//
// Status flags: 1 sealed, 2 fainted, 4 frozen, 8 dead, 16 HP raised, 32 attack raised,
// 64 defence raised.
#include <cstdint>

#include "Model/VelmoraRole.h"
#include "Net/velmora_battle.h"
#include "eng/Geometry.h"

namespace eng {
class Touch;
class ActionInstant;
}
class BattleLayer;

class VelmoraBattleRole : public VelmoraRole {
public:
    static constexpr int kArrowTag = 10002;
    static constexpr int kHpBarTag = 10003;
    static constexpr int kMpBarTag = 10004;
    static constexpr int kTapSlack = 50;  // a release further away than this is no tap

    // The argument is not read (the battle layer passes its cell's y). Autoreleased.
    explicit VelmoraBattleRole(int unused);
    ~VelmoraBattleRole() override;

    void onEnter() override;

    // Takes the lists over, freeing any held before.
    void setSkills(int list, int8_t count, Velmora_PkSkillInfo* skills);
    int8_t getSkillCount(int list) const;
    const Velmora_PkSkillInfo* getSkills(int list) const;

    void addSelectTag();
    void delSelectTag();
    bool isSelected() const;

    void updateMotions(int32_t flags);
    // The effect "animation/<name>" on the feet; a looping one until stopEffect, a single
    // one removes itself and then runs the callback (run on this fighter).
    void playEffect(const char* name, bool loop, bool sound, int z, bool flipX, eng::ActionInstant* callback);
    void stopEffect(const char* name, eng::ActionInstant* callback);

    void updateCurPkBlood(int32_t v);
    void updateCurPkSprit(int32_t v);
    int32_t getCurPkBlood() const { return curPkBlood; }
    int32_t getCurPkSprit() const { return curPkSprit; }
    // v percent of max, in 1-100, and 0 for 0; a maximum below 1 counts as 1.
    static int percentOf(int32_t v, int32_t max);

    bool onTouchBegan(eng::Touch* touch);
    void onTouchMoved(eng::Touch*) {}
    void onTouchEnded(eng::Touch* touch);
    void onTouchCancelled(eng::Touch*) {}

    int8_t pkPos = 0;
    int32_t gridX = 0, gridY = 0;
    int32_t touchMaxLeft = 1000000, touchMaxRight = 1000000;
    int32_t touchMaxHeight = 120;
    BattleLayer* ownerLayer = nullptr;  // not owned
    int32_t curMotions = 0;
    int32_t curPkBlood = 0;
    int32_t curPkSprit = 0;
    eng::Vec2 touchBeganPoint{-1, -1};

private:
    void updateBar(int tag, int32_t v, int32_t max, const char* bg, const char* fill, int tallY, int offset);

    bool selected_ = false;  // the mark, which holds even when the arrow frame is missing
    int8_t skillCount_[3] = {};
    Velmora_PkSkillInfo* skills_[3] = {};
};
