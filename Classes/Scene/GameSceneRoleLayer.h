#pragma once
#include "eng/Layer.h"

class VelmoraRole;
class VelmoraNpcRole;

// The roles on the map: players (the main role among them) and NPCs.
class GameSceneRoleLayer : public eng::Layer {
public:
    static GameSceneRoleLayer* create();

    // Replaces a player role with the same id.
    void addRole(VelmoraRole* role);
    VelmoraRole* getRoleById(int id) const;
    // Replaces an NPC with the same id.
    void addNpc(VelmoraNpcRole* npc);
    VelmoraNpcRole* getNpcById(int id) const;
};
