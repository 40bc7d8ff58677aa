#pragma once
#include <cstdint>

#include "Common/CommonLayer.h"

namespace eng {
class Touch;
}
class GameScene;
class VelmoraRole;
class VelmoraNpcRole;

// The roles of the map scene: the main role, other players (kind 0) and NPCs (kind 1),
// each drawn in the order of its map y. Every frame places them on screen from their map
// positions and the camera; once a second it drops players far from the main role; it
// takes the map touches: a tap mark, a talk with a touched NPC, a choice among several, a
// menu for a touched player, or a walk to the tapped point.
class GameSceneRoleLayer : public CommonLayer {
public:
    static GameSceneRoleLayer* create();
    bool init() override;

    // The main role through addRole, remembered as me.
    void setMe(VelmoraRole* role);
    VelmoraRole* getMe() const { return me_; }
    // Replaces the player of the same id; a record with the main role's id is refused
    // (logged; it dies with the pool unless someone else holds it).
    void addRole(VelmoraRole* role);
    // A player built from these and added: takes over look, overlay, name and title.
    VelmoraRole* addRole(int32_t id, int x, int y, char* look, char* name, int nameLen, char* title, int titleLen,
                         uint32_t state, char* overlay, uint8_t r, uint8_t g, uint8_t b);
    // Never the main role.
    void delRole(int32_t id);
    // The player with this id (the main role included); NPCs are never returned.
    VelmoraRole* getRoleById(int32_t id) const;

    // Replaces the NPC of the same id and shows its task icon.
    void addNpc(VelmoraNpcRole* npc);
    void delNpc(int32_t id);
    VelmoraNpcRole* getNpcById(int32_t id) const;

    void setGameScene(GameScene* scene) { scene_ = scene; }

    // Places every role on screen from its map point and the camera centre.
    void updateRolesDrawPosition();
    // Every second: removes players 960 or more pixels across or 540 up or down from me.
    void loop(float dt);

    bool onTouchBegan(eng::Touch* touch);
    void onTouchMoved(eng::Touch*) {}
    void onTouchEnded(eng::Touch* touch);
    void onTouchCancelled(eng::Touch*) {}
    // The player menu's choice: 0x1501 for the selected player, then the menu closes.
    void onClickFriendItem(int value);
    void onSelAnimComplete(eng::Node* mark);

    int32_t getSelectedPlayer() const { return selectedPlayer_; }

    // The roles are placed before any child is visited, those below the layer included.
    void visit(eng::Renderer& renderer, const eng::AffineTransform& parentToWorld, uint8_t parentOpacity) override;

    static constexpr int kMenuTag = 100;
    static constexpr int kTapMarkZ = 1000;

private:
    GameSceneRoleLayer();

    VelmoraRole* me_ = nullptr;  // a child while set
    int32_t selectedPlayer_ = 0;
    bool hasSelectedPlayer_ = false;
    GameScene* scene_ = nullptr;
};
