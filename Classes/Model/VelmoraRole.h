#pragma once
#include <cstdint>

#include "Model/velmoraPointSt.h"
#include "eng/Node.h"


// A role on the map: a player (kind 0) or an NPC (kind 1). Strings and the path are tracked
// allocations that the role owns.
class VelmoraRole : public eng::Node {
public:
    VelmoraRole();  // autoreleased
    ~VelmoraRole() override;

    void updatePosition(int x, int y);
    int getX() const { return x_; }
    int getY() const { return y_; }

    // Take over the buffer, freeing the previous one.
    void setRoleName(char* text, int length);
    void setChenhao(char* text, int length);

    // Takes over the points; a count of 0 does nothing.
    void move(int count, velmoraPointSt* points);
    // Frees the current path and clears the move state.
    void stopMove();
    // Stand state; direction 8 (not set) becomes 0.
    void stand();

    // The main role's roaming.
    void autoWalk() { autoWalking = true; }
    void stopAutoWalk() { autoWalking = false; }
    bool isAutoWalking() const { return autoWalking; }
    // Shows the bubble text above the head; nothing without a text.
    void showChat(bool) {}

    void setTracking(bool on);
    void setTrackingRoleId(int roleId) { trackingRoleId_ = roleId; }
    int getTrackingRoleId() const { return trackingRoleId_; }
    static bool tracking;
    static bool canFly() { return false; }

    // Rebuild the name and title labels from the texts held. Names and titles come from
    // other players: their rich texts never carry links.
    void updateNameLabel();
    void updateChenhaoLabel();
    // The body animation from the look type, the tinted bound animation when a bound type
    // is set, and the labels.
    void initRoleAni();
    // For the main role only: marks the role as placed on the map, where its periodic loops
    // (heartbeat, position upload, step count, roaming) run.
    void initRoleInMap();
    bool isInMap() const { return inMap_; }


    // A new animation node for the type name at (0, 0), autoreleased.
    static eng::Node* createRoleActionByType(const char* type);
    eng::Node* getBodyNode() const { return body_; }

    static constexpr int kBodyTag = 1;
    static constexpr int kNameLabelTag = 2;
    static constexpr int kTitleLabelTag = 3;

    bool isMoving() const { return path_ != nullptr; }
    // The path being walked, and its point count (0 when standing).
    const velmoraPointSt* getPath() const { return path_; }
    int getPathCount() const { return pathCount_; }

    int8_t kind = 0;
    uint8_t isMainRole = 0;
    int32_t roleId = 0;
    int32_t mapId = 0;
    char* lookType = nullptr;
    char* boundAniType = nullptr;
    uint8_t r = 255, g = 255, b = 255;
    uint32_t stateFlags = 0;  // bit 1: a team follower
    int32_t attributes[6] = {};
    char* chatText = nullptr;
    int chatTextLen = 0;
    int direction = 8;
    char* roleName = nullptr;
    int roleNameLen = 0;
    char* chenhao = nullptr;
    int chenhaoLen = 0;

protected:
    // The label of a text held by the role under tag, replaced; none for an empty text.
    void replaceLabel(int tag, const char* text, int length, float y);

private:
    eng::Node* body_ = nullptr;  // a child while set
    bool inMap_ = false;
    int x_ = 0, y_ = 0;
    velmoraPointSt* path_ = nullptr;
    int pathCount_ = 0;
    int trackingRoleId_ = 0;
    bool autoWalking = false;
};
