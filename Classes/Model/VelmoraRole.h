#pragma once
#include <cstdint>

#include "Model/velmoraPointSt.h"
#include "eng/Node.h"

namespace eng {
class ActionInstant;
}
class AnimationRole;

// A role on the map: the player's own (the main role), another player (kind 0) or an NPC
// (kind 1). Its node origin is the role's feet: the title and name hang below it, the chat
// bubble and icons sit above it. Strings and the path are tracked allocations the role owns.
//
// Directions: 0 down, 1 down-right, 2 right, 3 up-right, 4 up, 5 up-left, 6 left,
// 7 down-left; 8 not yet set, which every action but run treats as 0.
class VelmoraRole : public eng::Node {
public:
    VelmoraRole();  // autoreleased
    ~VelmoraRole() override;

    // ---- look and labels ------------------------------------------------------------------
    // A new frame animation of the registered name ("animation/<name>.png/.plist/.xml"), at
    // (0, 0), not playing; null (one log line) for a name refused as a resource name or an
    // animation that cannot be made.
    static AnimationRole* createRoleActionByType(const char* name);
    // The body, the tinted overlay bound to it, the labels and the idle sway; once, after
    // look, overlay, tint, name and title are set.
    void initRoleAni();
    // Take over the buffer, freeing the previous one; nothing is redrawn.
    void setRoleName(char* text, int length);
    void setChenhao(char* text, int length);
    const char* getRoleName() const { return roleName; }
    int getRoleNamelen() const { return roleNameLen; }
    const char* getChenhao() const { return chenhao; }
    int getChenhaolen() const { return chenhaoLen; }
    // The title under the feet, then the name under it. Names and titles come from other
    // players: their rich texts never carry links.
    void updateChenhaoLabel();
    void updateNameLabel();

    void updatePosition(int x, int y);  // also the drawing order
    int getX() const { return x_; }
    int getY() const { return y_; }

    // ---- actions ----------------------------------------------------------------------------
    void run();
    void stand();
    // Play once, then run the callback (an action run on the body). The callback always
    // runs: on the next frame when the action cannot be played.
    void attack(eng::ActionInstant* callback);
    void hurt(eng::ActionInstant* callback);
    // "die_1"/"die_2", else the shared "commonDie" child playing "1"/"2".
    void die(eng::ActionInstant* callback);
    void turnBackFace();
    // Opacity 164 on a shaded cell, else 255.
    void checkShadow();
    // The chat text in a bubble above the head for 5 s; with keepOnScreen the bubble's base
    // stays at least 100 points below the top of the screen.
    void showChat(bool keepOnScreen);
    void removeChat();
    static bool canFly() { return false; }

    // ---- movement ---------------------------------------------------------------------------
    // Takes the path over and walks it at 220 pixels a second; a count of 0 or below takes
    // nothing and changes nothing (the caller keeps and frees any array).
    void move(int count, velmoraPointSt* points);
    void stopMove();
    void pauseMove();
    void resumeMove();
    static int getStepLength() { return 220; }
    void moveLoop(float dt);
    // For the main role only: the heartbeat (10 s), position upload (2 s), step count
    // (0.5 s) and random walk (1 s).
    void initRoleInMap();
    void heartBeatLoop(float dt);
    void uploadPositionLoop(float dt);
    void calcStepLoop(float dt);
    void randWalk(float dt);
    void autoWalk();
    void stopAutoWalk();
    bool isAutoWalking() const { return autoWalk_; }
    void setTracking(bool on);
    void setTrackingRoleId(int roleId) { trackingRoleId = roleId; }
    int getTrackingRoleId() const { return trackingRoleId; }

    bool isMoving() const { return path_ != nullptr; }
    bool isPaused() const { return paused_; }
    int getPathCount() const { return pathCount_; }
    int getPathIndex() const { return pathIndex_; }
    const velmoraPointSt* getPath() const { return path_; }
    int getActionState() const { return actionState_; }
    int getStepCount() const { return stepCount_; }
    AnimationRole* getBodyNode() const { return body_; }

    // The main role walks to an NPC (or along a script's route) and shows the path-finding
    // icon; the NPC to talk to at the end of the walk. Both outlive the role objects.
    static bool tracking;
    static int32_t trackingRoleId;

    static constexpr int kNameLabelTag = 10000;
    static constexpr int kTitleLabelTag = 10001;
    static constexpr int kChatTag = 444;
    static constexpr int kDieTag = 10005;
    static constexpr int kFindRoadTag = 1000;
    static constexpr int kAutoWalkTag = 1001;
    static constexpr uint32_t kFollowerFlag = 2;  // stateFlags bit 1: follows a team leader

    uint8_t isMainRole = 0;
    int32_t kind = 0;  // 0 player, 1 NPC, 2 pet
    int32_t roleId = 0;
    int32_t mapId = 0;
    char* lookType = nullptr;      // body animation
    char* boundAniType = nullptr;  // overlay animation, empty or null for none
    uint8_t r = 255, g = 255, b = 255;  // overlay tint
    uint32_t stateFlags = 0;
    // The main role's six values of the enter-game message, in message order.
    int32_t values[4] = {};
    uint32_t uvalues[2] = {};
    char* chatText = nullptr;
    int chatTextLen = 0;
    int direction = 8;
    char* roleName = nullptr;
    int roleNameLen = 0;
    char* chenhao = nullptr;
    int chenhaoLen = 0;

protected:
    // The action of the direction's side: "<base>_1" for 0 to 3 (and 8), "<base>_2" for 4 to 7.
    bool playSide(const char* base, eng::ActionInstant* callback);
    // Runs the callback on the role in the next action pass.
    void runLater(eng::ActionInstant* callback);
    bool isMe() const;
    void stopIdleSway();

private:
    void pathEnd();
    void refreshAfterStep();
    bool inDoorWindow() const;
    void startIdleSway();

    AnimationRole* body_ = nullptr;  // a child while set
    int actionState_ = 1;
    int x_ = 0, y_ = 0;
    int lastUploadX_ = -1, lastUploadY_ = -1;
    int lastCountX_ = -1, lastCountY_ = -1;
    int stepCount_ = 0;
    bool paused_ = false;
    bool autoWalk_ = false;
    bool moveScheduled_ = false;
    int pathCount_ = 0;
    velmoraPointSt* path_ = nullptr;
    int pathIndex_ = 0;
    // A door is taken once per entry: a walk that starts inside a door's window, or stays
    // in it after its map change was asked, waits until the role has left the window.
    bool doorArmed_ = true;
};
