#pragma once
// Battle-start bodies (0x1202) from a table of fighters, as the server writes them, and
// the canned scenario: the own hero (slot 15) and pet (slot 10) against two enemy main
// fighters (slots 0, 1) and their two pets (slots 5, 6).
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

} // namespace support
