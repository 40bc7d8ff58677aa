#pragma once
// Battle bodies as the server writes them: the battle start (0x1202) from a table of
// fighters, round results whole (0x1206) or in parts (0x1218, 0x121A) from tables of actions
// and state changes, the quick finish (0x1216) and battle chat (0x120A). The canned
// scenario: the own hero (slot 15) and pet (slot 10) against two enemy main fighters
// (slots 0, 1) and their two pets (slots 5, 6), and three rounds played on it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/WireBytes.h"

namespace support {

struct BattleSkill {
    int id;
    std::string name;
    std::string icon;
    int cost;
};

struct BattleFighter {
    BattleFighter(int id, int at, std::string lookName, std::string shownName)
        : roleId(id), slot(at), look(std::move(lookName)), name(std::move(shownName)) {}
    int roleId;
    int slot;
    std::string look;
    std::string name;
    unsigned status = 0;
    unsigned maxHp = 100, hp = 100, maxMp = 50, mp = 50;
    std::vector<BattleSkill> skills[3];
    std::string overlay;
};

struct BattleScript {
    int battleId = 900;
    int round = 1;
    int watch = 0;
    int ownSlot = 15;
    int line = 2;
    std::vector<BattleFighter> fighters;

    static std::string skillList(const std::vector<BattleSkill>& list) {
        WireBytes w;
        w.u8(static_cast<int>(list.size()));
        for (const BattleSkill& s : list) w.i32(s.id).str8(s.name).str8(s.icon).i32(s.cost);
        return w;
    }
    static std::string fighterBody(const BattleFighter& f) {
        WireBytes w;
        w.i32(f.roleId).u8(f.slot).str16(f.look).str16(f.overlay).u8(1).u8(2).u8(3).str32(f.name);
        w.i32(static_cast<int>(f.status)).i32(static_cast<int>(f.maxHp)).i32(static_cast<int>(f.hp));
        w.i32(static_cast<int>(f.maxMp)).i32(static_cast<int>(f.mp));
        for (const auto& l : f.skills) w.raw(skillList(l));
        return w;
    }
    std::string body() const {
        WireBytes w;
        w.i32(4242).u8(line).i32(battleId).u8(round).u8(watch).u8(ownSlot).u8(static_cast<int>(fighters.size()));
        for (const BattleFighter& f : fighters) w.raw(fighterBody(f));
        return w;
    }

    static constexpr int kHeroId = 1, kPetId = 200;
    // The canned scenario, for a main role of id 1 on line 2.
    static BattleScript scenario() {
        BattleScript b;
        BattleFighter hero{kHeroId, 15, "xzn", "英雄"};
        hero.maxHp = 1000;
        hero.hp = 800;
        hero.maxMp = 200;
        hero.mp = 30;
        hero.skills[0] = {{50, "烈火", "jn_fire.png", 20}, {51, "寒冰", "jn_ice.png", 60}};
        hero.skills[2] = {{70, "回春", "jn_ice.png", 10}};
        BattleFighter pet{kPetId, 10, "mzv", "宠物"};
        pet.skills[0] = {{100, "撕咬", "jn_fire.png", 10}};
        b.fighters = {hero,
                      pet,
                      {300, 0, "rzn", "敌人甲"},
                      {301, 1, "rzv", "敌人乙"},
                      {400, 5, "mzn", "敌宠甲"},
                      {401, 6, "xzv", "敌宠乙"}};
        return b;
    }
};

// One state change of a round.
struct RoundState {
    static std::string change(int slot, unsigned status, int64_t hp, int64_t mp) {
        return WireBytes().u8(0).u8(slot).i32(status).i32(hp).i32(mp);
    }
    static std::string leave(int slot) { return WireBytes().u8(1).u8(slot); }
    static std::string join(int slot, const std::string& look, const std::string& name, unsigned status = 0,
                            unsigned maxHp = 200, unsigned hp = 150, unsigned maxMp = 60, unsigned mp = 30,
                            const std::vector<BattleSkill>& skills1 = {}, const std::vector<BattleSkill>& skills2 = {},
                            const std::string& overlay = "") {
        return WireBytes()
            .u8(2).u8(slot).str16(look).str16(overlay).u8(4).u8(5).u8(6).str32(name)
            .i32(status).i32(maxHp).i32(hp).i32(maxMp).i32(mp)
            .raw(BattleScript::skillList(skills1)).raw(BattleScript::skillList(skills2));
    }
    // A kind the client does not know: nothing follows it.
    static std::string unknown(int kind) { return WireBytes().u8(kind); }
};

struct RoundTarget {
    int slot;
    int flag;  // physical attack: 1 hit, else dodged; flight: first entry not 0 = escaped
};

// One action of a round.
struct RoundAction {
    int actor = 15;
    std::string notice;
    int type = 1;
    std::string skillFrame;
    std::vector<RoundTarget> targets;
    std::vector<std::string> states;
    std::string body() const {
        WireBytes w;
        w.u8(actor).str8(notice).u8(type).str8(skillFrame).u8(static_cast<int>(targets.size()));
        for (const RoundTarget& t : targets) w.u8(t.slot).u8(t.flag);
        return w.raw(list(states));
    }
    static std::string list(const std::vector<std::string>& entries) {
        WireBytes w;
        w.u8(static_cast<int>(entries.size()));
        for (const std::string& e : entries) w.raw(e);
        return w;
    }
};

struct BattleRound {
    int battleId = 900;
    int round = 1;
    std::vector<std::string> pre;
    std::vector<RoundAction> actions;
    std::vector<std::string> post;
    int over = 0;
    std::string actionList(size_t from, size_t n) const {
        WireBytes w;
        n = std::min(n, actions.size() - std::min(from, actions.size()));
        w.u8(static_cast<int>(n));
        for (size_t i = from; i < from + n; ++i) w.raw(actions[i].body());
        return w;
    }
    // 0x1206.
    std::string body() const {
        return WireBytes().i32(battleId).u8(round).raw(RoundAction::list(pre)).raw(actionList(0, actions.size()))
            .raw(RoundAction::list(post)).u8(over);
    }
    // 0x1218, then 0x121A parts of at most perPart actions each (one empty part for none).
    std::string header() const {
        return WireBytes().i32(battleId).u8(round).raw(RoundAction::list(pre)).raw(RoundAction::list(post)).u8(over);
    }
    std::vector<std::string> parts(size_t perPart) const {
        std::vector<std::string> out;
        for (size_t from = 0; from < actions.size() || out.empty(); from += perPart)
            out.push_back(WireBytes().i32(battleId).u8(round).u8(static_cast<int>(actions.size()))
                              .raw(actionList(from, perPart)));
        return out;
    }
    // 0x1216 for this round.
    std::string finishNow() const { return WireBytes().i32(battleId).i32(round); }

    // The canned three rounds on BattleScript::scenario():
    // 1. the hero hits enemy 0, enemy 1 misses the dodging hero, the hero casts skill 51 on
    //    three targets with its name banner, the pet uses an HP item on the hero; changes
    //    before and after;
    // 2. the hero catches enemy pet 6, enemy 0 fails to flee, enemy 1 flees, enemy pet 5
    //    brings a new fighter into slot 7, the pet speaks instead of acting;
    // 3. the hero strikes enemy 0 down and the battle is over.
    static std::vector<BattleRound> scenario() {
        BattleRound r1;
        r1.round = 1;
        r1.pre = {RoundState::change(5, 0, 100, 45)};
        r1.actions = {
            {15, "", 1, "", {{0, 1}}, {RoundState::change(0, 0, 60, 50)}},
            {1, "", 1, "", {{15, 0}}, {RoundState::change(15, 0, 800, 30)}},
            {15, "", 51, "jnmz_51.png", {{0, 1}, {1, 1}, {5, 1}},
             {RoundState::change(0, 0, 40, 50), RoundState::change(1, 0, 70, 50), RoundState::change(5, 1, 80, 45),
              RoundState::change(15, 0, 800, 10)}},
            {10, "", 9, "", {{15, 1}}, {RoundState::change(15, 0, 900, 10)}},
        };
        r1.post = {RoundState::change(10, 0, 100, 40), RoundState::change(6, 16, 100, 50)};
        BattleRound r2;
        r2.round = 2;
        r2.actions = {
            {15, "", 7, "", {{6, 1}}, {RoundState::leave(6)}},
            {0, "", 8, "", {{0, 0}}, {}},
            {1, "", 8, "", {{1, 1}}, {RoundState::leave(1)}},
            {5, "", 5, "", {{5, 1}}, {RoundState::join(7, "rzv", "新宠", 0, 300, 250, 80, 60, {{60, "封印", "jn_ice.png", 15}})}},
            {10, "主人，我来保护你！", 3, "", {}, {RoundState::change(10, 0, 100, 35)}},
        };
        BattleRound r3;
        r3.round = 3;
        r3.actions = {{15, "", 1, "", {{0, 1}}, {RoundState::change(0, 8, 0, 50), RoundState::leave(0)}}};
        r3.over = 1;
        return {r1, r2, r3};
    }
};

// 0x120A: one chat line of a fighter.
inline std::string battleChat(int battleId, int slot, int channel, const std::string& name, const std::string& text) {
    return WireBytes().i32(battleId).i32(slot).i32(channel).str32(name).str32(text);
}

} // namespace support
