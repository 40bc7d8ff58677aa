#pragma once
#include <cstdint>

#include "eng/Layer.h"

class VelmoraRole;
class VelmoraNpcRole;

// The roles of the map scene: players (the main role among them) and NPCs, drawn in the
// order of their map y so that a role further down stands in front.
class GameSceneRoleLayer : public eng::Layer {
public:
    static GameSceneRoleLayer* create();

    // Adds the main role as addRole does and remembers it.
    void setMe(VelmoraRole* role);
    VelmoraRole* getMe() const { return me_; }
    // Replaces a player role of the same id.
    void addRole(VelmoraRole* role);
    // A player built from these, on the shown map: takes over look, bound type, name and
    // title (tracked), sets up its animation and placement, makes it stand, adds it.
    VelmoraRole* addRole(int32_t id, int x, int y, char* look, char* name, int nameLen, char* title, int titleLen,
                         uint32_t state, char* boundType, uint8_t r, uint8_t g, uint8_t b);
    void delRole(int32_t id);
    // The player (the main role included, NPCs excluded) with this id, or null.
    VelmoraRole* getRoleById(int32_t id) const;

    // Replaces an NPC of the same id and shows the new one's task icon.
    void addNpc(VelmoraNpcRole* npc);
    void delNpc(int32_t id);
    VelmoraNpcRole* getNpcById(int32_t id) const;

private:
    GameSceneRoleLayer() = default;
    void place(VelmoraRole* role);

    VelmoraRole* me_ = nullptr;  // a child while set
};
