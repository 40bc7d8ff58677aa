/*
 * Draws a map role, walks it along a path and, for the main role, reports its progress to the
 * server. move() takes over an array of points and schedules moveLoop(), which steps towards the
 * current point, picks the direction, starts the run action and tests for doors. When the points
 * run out, pathEnd() stops the walk and may open a talk with the tracked NPC. randWalk() feeds the
 * same move() with random targets. The upload, step count, shadow and door tests read the position
 * in x_ and y_, and actionState_ tells moveLoop() whether the run action must be started again.
 */
#include "Model/VelmoraRole.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Common/GlobalData.h"
#include "Model/MapWorldRequests.h"
#include "Model/VelmoraMap.h"
#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraWorld.h"
#include "Net/velmora_login.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/GameSceneUILayer.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/AnimationRole.h"
#include "Util/AnimationUtilManager.h"
#include "Util/ResourceName.h"
#include "Util/Utils.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/ActionInstant.h"
#include "eng/Armature.h"
#include "eng/ArmatureDataManager.h"
#include "eng/CallFunc.h"
#include "eng/DelayTime.h"
#include "eng/Log.h"
#include "eng/MoveBy.h"
#include "eng/RepeatForever.h"
#include "eng/RotateTo.h"
#include "eng/ScaleTo.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sequence.h"
#include "eng/Spawn.h"
#include "eng/Sprite.h"
#include "gui/RichText.h"

bool VelmoraRole::tracking = false;
// -1 stands for no NPC: pathEnd() acts on ids above 0.
int32_t VelmoraRole::trackingRoleId = -1;

namespace {
// Lets stopIdleSway() end the sway without touching other actions on the body.
constexpr int kSwayTag = 0x5A7;
constexpr float kMovePeriod = 1.0f / 60;
const char* const kMoveKey = "moveLoop";

// Index of a direction's run and stand actions: direction 0 plays "_8".
int actionIndex(int d) { return d == 0 || d == 8 ? 8 : d; }

// Null until the scene's map is ready, so one null check is enough before a caller asks the map
// about a cell or a door.
GameSceneMapLayer* liveMapLayer() {
    return GameScene::isSceneMapReady() ? GameScene::curGameScene->getMapLayer() : nullptr;
}

eng::Armature* makeIcon(const char* name) {
    // Names of up to 52 characters fit: of the 64 bytes "bone/" takes 5, ".plist" 6 and the
    // terminator 1. snprintf cuts a longer path short.
    char png[64], plist[64], xml[64];
    std::snprintf(png, sizeof png, "bone/%s.png", name);
    std::snprintf(plist, sizeof plist, "bone/%s.plist", name);
    std::snprintf(xml, sizeof xml, "bone/%s.xml", name);
    // The armature's files are registered first, because create() below finds it by name.
    eng::ArmatureDataManager::getInstance()->addArmatureFileInfo(png, plist, xml);
    eng::Armature* icon = eng::Armature::create(name);
    if (!icon) return nullptr;
    icon->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    icon->getAnimation()->playWithIndex(0, -1, 1);
    icon->getAnimation()->setSpeedScale(0.5f);
    return icon;
}
} // namespace

VelmoraRole::VelmoraRole() { autorelease(); }

VelmoraRole::~VelmoraRole() {
    // These buffers belong to the role and must come from the tracked allocator. body_ is not
    // released here, being a child node.
    VELMORA_FREE(path_);
    VELMORA_FREE(lookType);
    VELMORA_FREE(boundAniType);
    VELMORA_FREE(chatText);
    VELMORA_FREE(roleName);
    VELMORA_FREE(chenhao);
}

// ---- look and labels ----------------------------------------------------------------------

AnimationRole* VelmoraRole::createRoleActionByType(const char* name) {
    // A string_view must not be built from a null pointer, so a null name goes on as an empty one.
    std::string_view n = name ? name : "";
    std::optional<std::string> png = ResourceName::path(AnimationUtilManager::kTextureFormat, n);
    std::optional<std::string> plist = ResourceName::path(AnimationUtilManager::kFrameListFormat, n);
    std::optional<std::string> xml = ResourceName::path(AnimationUtilManager::kDescriptionFormat, n);
    // The three paths are tested before anything is registered, so a refused name leaves the
    // animation manager as it was.
    if (!png || !plist || !xml) {
        eng::log("createRoleActionByType: animation name refused (%zu bytes)", n.size());
        return nullptr;
    }
    AnimationUtilManager::sharedAnimationUtilManager()->addAnimationFileInfo(*png, *plist, *xml);
    AnimationRole* role = AnimationRole::create(std::string(n));
    if (!role) {
        eng::log("createRoleActionByType: no animation %s", *xml->c_str() ? xml->c_str() : "");
        return nullptr;
    }
    role->setPosition(0, 0);
    return role;
}

void VelmoraRole::initRoleAni() {
    // A second call replaces the old body rather than adding another beside it. If the new one
    // cannot be made, body_ stays null, which is why the actions test it before playing.
    if (body_) body_->removeFromParent();
    body_ = createRoleActionByType(lookType);
    if (!body_) return;
    if (boundAniType && *boundAniType) {
        if (AnimationRole* overlay = createRoleActionByType(boundAniType)) {
            overlay->setColor(eng::Color3B(r, g, b));
            body_->addBindRole(overlay);
        }
    }
    addChild(body_);
    updateChenhaoLabel();
    updateNameLabel();
    startIdleSway();
}

// A slow sway about the feet: a random start angle a in [-0.6, 0.6) degrees, the scale 1 at
// the extremes and 0.98 upright, 3.6 s a round.
void VelmoraRole::startIdleSway() {
    // The uptime alone would give roles created in the same tick the same seed and the same sway;
    // adding a value from the running sequence sets them apart.
    std::srand(tiq_getUptime() + static_cast<unsigned>(std::rand()));
    const float u = static_cast<float>(std::rand()) / (static_cast<float>(RAND_MAX) + 1.0f);
    const float a = 1.2f * u - 0.6f;
    // Starts the scale at the point of its cycle that matches the angle. With a = 0.3, rest is 1 -
    // 0.02 * 0.3 / 0.6 = 0.99, and toExtreme and back are 0.45 s each, which with three swings of
    // 0.9 s makes 3.6 s.
    const float rest = 1 - 0.02f * (0.6f - std::fabs(a)) / 0.6f;
    const float extreme = a >= 0 ? 0.6f : -0.6f;
    const float toExtreme = (0.6f - std::fabs(a)) * 1.5f, back = std::fabs(a) * 1.5f;
    body_->setRotation(a);
    body_->setScale(rest);
    auto* rotation = eng::Sequence::create({eng::RotateTo::create(toExtreme, extreme), eng::RotateTo::create(0.9f, 0),
                                            eng::RotateTo::create(0.9f, -extreme), eng::RotateTo::create(0.9f, 0),
                                            eng::RotateTo::create(back, a)});
    auto* scale = eng::Sequence::create({eng::ScaleTo::create(toExtreme, 1), eng::ScaleTo::create(0.9f, 0.98f),
                                         eng::ScaleTo::create(0.9f, 1), eng::ScaleTo::create(0.9f, 0.98f),
                                         eng::ScaleTo::create(back, rest)});
    // The two sequences last equally long and end at the angle and scale they began with, so the
    // repeat shows no jump. Changing a duration in one means changing it in the other.
    eng::Action* sway = eng::RepeatForever::create(eng::Spawn::create({rotation, scale}));
    sway->setTag(kSwayTag);
    body_->runAction(sway);
}

void VelmoraRole::stopIdleSway() {
    if (body_) body_->stopActionByTag(kSwayTag);
}

void VelmoraRole::setRoleName(char* text, int length) {
    // Passing the held buffer again, say with a new length, must not free it.
    if (text != roleName) VELMORA_FREE(roleName);
    roleName = text;
    roleNameLen = length;
}

void VelmoraRole::setChenhao(char* text, int length) {
    if (text != chenhao) VELMORA_FREE(chenhao);
    chenhao = text;
    chenhaoLen = length;
}

void VelmoraRole::updateChenhaoLabel() {
    removeChildByTag(kTitleLabelTag);
    if (chenhao && chenhaoLen > 0) {
        if (RichText* label = RichText::create(chenhao, chenhaoLen)) {
            label->setLinksAllowed(false);
            label->setAnchorPoint(eng::Vec2(0.5f, 1));
            label->setPosition(0, 0);
            addChild(label, 1, kTitleLabelTag);
        }
    }
    // The name hangs below the title, so a changed title moves it: under a title 20 high it sits
    // at y = -20, without a title at 0.
    updateNameLabel();
}

void VelmoraRole::updateNameLabel() {
    removeChildByTag(kNameLabelTag);
    if (!roleName || roleNameLen < 1) return;
    RichText* label = RichText::create(roleName, roleNameLen);
    if (!label) return;
    label->setLinksAllowed(false);
    auto* title = dynamic_cast<RichText*>(getChildByTag(kTitleLabelTag));
    const float h = title ? static_cast<float>(title->getHeight()) : 0;
    label->setAnchorPoint(eng::Vec2(0.5f, 1));
    label->setPosition(0, -h);
    addChild(label, 1, kNameLabelTag);
}

void VelmoraRole::updatePosition(int x, int y) {
    x_ = x;
    y_ = y;
    setLocalZOrder(y);
}

// ---- actions --------------------------------------------------------------------------------

void VelmoraRole::run() {
    // While the state is 2 and the direction stays the same, moveLoop() does not call run() again.
    // The state is set even for direction 8, which plays nothing.
    actionState_ = 2;
    if (direction != 8 && body_) {
        char name[16];
        std::snprintf(name, sizeof name, "run_%d", actionIndex(direction));
        body_->play(name, 1);
    }
    checkShadow();
}

void VelmoraRole::stand() {
    actionState_ = 1;
    // Removes the shared death animation that die() may have added, so that it is not drawn over a
    // role standing again.
    removeChildByTag(kDieTag);
    if (body_) {
        // Kind 1 uses the single action "stand_1" whatever the direction; directions 4 to 7 differ
        // just in the flag passed as the fourth argument.
        if (kind == 1) {
            body_->play("stand_1", 1, nullptr, direction >= 4 && direction <= 7, false);
        } else {
            char name[16];
            std::snprintf(name, sizeof name, "stand_%d", actionIndex(direction));
            body_->play(name, 1);
        }
    }
    checkShadow();
}

void VelmoraRole::runLater(eng::ActionInstant* callback) {
    if (callback) runAction(callback);
}

// False, for a missing body or an action that does not play, tells the caller that the callback is
// still to be run.
bool VelmoraRole::playSide(const char* base, eng::ActionInstant* callback) {
    const int d = direction == 8 ? 0 : direction;
    char name[16];
    std::snprintf(name, sizeof name, "%s_%d", base, d <= 3 ? 1 : 2);
    return body_ && body_->play(name, 0, callback);
}

void VelmoraRole::attack(eng::ActionInstant* callback) {
    actionState_ = 1;
    // Keeps the callback alive through playSide(), so that it is still valid if the play fails and
    // runLater() has to run it.
    eng::RefPtr<eng::ActionInstant> hold(callback);
    if (!playSide("atk", callback)) runLater(callback);
}

void VelmoraRole::hurt(eng::ActionInstant* callback) {
    actionState_ = 1;
    eng::RefPtr<eng::ActionInstant> hold(callback);
    if (!playSide("hurt", callback)) runLater(callback);
}

void VelmoraRole::die(eng::ActionInstant* callback) {
    actionState_ = 1;
    if (direction == 8) direction = 0;
    eng::RefPtr<eng::ActionInstant> hold(callback);
    if (playSide("die", callback)) return;
    // Without a death action of its own the role borrows "commonDie" as a child. The tag lets a
    // second death reuse the child already there, and stand() removes it. If that does not play
    // either, the callback goes to runLater().
    auto* shared = dynamic_cast<AnimationRole*>(getChildByTag(kDieTag));
    if (!shared) {
        shared = createRoleActionByType("commonDie");
        if (shared) addChild(shared, 0, kDieTag);
    }
    if (!shared || !shared->play(direction <= 3 ? "1" : "2", 0, callback)) runLater(callback);
}

void VelmoraRole::turnBackFace() {
    actionState_ = 1;
    // Turns by half a circle: 1 becomes 5 and 6 becomes 2. The unset 8 becomes 4, just as 0 does.
    // Nothing is played here; the next action shows the new direction.
    direction = (direction + 4) % 8;
}

void VelmoraRole::checkShadow() {
    GameSceneMapLayer* layer = liveMapLayer();
    if (!layer || !body_) return;
    const int32_t v = layer->getMap()->getBoundDataByPos(x_, y_);
    body_->setColor(eng::Color3B(255, 255, 255));
    body_->setOpacity(v == 2 ? 164 : 255);
}

void VelmoraRole::showChat(bool keepOnScreen) {
    if (!chatText || chatTextLen < 1) return;
    removeChat();
    RichText* text = RichText::create(chatText, chatTextLen);
    if (!text) return;
    text->setLinksAllowed(false);
    // The width decides how the text wraps, so it is set before the height is read.
    text->setWidth(180);
    const int h = text->getHeight();
    if (h == 0) return;
    eng::Node* bubble = eng::Node::create();
    text->setAnchorPoint(eng::Vec2(0.5f, 0));
    text->setPosition(0, 2);
    if (eng::Scale9Sprite* bg = eng::Scale9Sprite::create("gui/bg_edit2.png")) {
        // Leaves 2 points round the text: 180 + 4 wide, and for a text 20 high 24 high, with the
        // text placed 2 above the base.
        bg->setContentSize(eng::Size(184, static_cast<float>(h + 4)));
        bg->setAnchorPoint(eng::Vec2(0.5f, 0));
        bg->setPosition(0, 0);
        bg->setOpacity(128);
        bubble->addChild(bg);
    }
    bubble->addChild(text, 1);
    float offset = std::trunc((body_ ? body_->getHeight() : 0) + 2);
    if (keepOnScreen) {
        // The offset is relative to the feet, so the limit is compared in world coordinates and
        // converted back. With the feet at 500, the screen top at 640 and a body 90 high, 92 + 500
        // exceeds 540 and the offset becomes 40.
        const float screenY = convertToWorldSpace(eng::Vec2(0, 0)).y;
        const float limit = VisibleRect::top().y - 100;
        if (offset + screenY > limit) offset = std::trunc(limit - screenY);
    }
    bubble->setPosition(0, offset);
    addChild(bubble, 0, kChatTag);
    runAction(eng::Sequence::create({eng::DelayTime::create(5.0f), eng::CallFunc::create([this] { removeChat(); })}));
}

void VelmoraRole::removeChat() { removeChildByTag(kChatTag); }

// ---- movement -------------------------------------------------------------------------------

bool VelmoraRole::isMe() const {
    // The kind is compared too, so an NPC or pet that happens to carry the player's id does not
    // pass for the player.
    VelmoraRole* me = GlobalData::getMainRole();
    return me && me->roleId == roleId && kind == 0;
}

bool VelmoraRole::inDoorWindow() const {
    GameSceneMapLayer* layer = liveMapLayer();
    return layer && layer->isTransportPoint(x_, y_);
}

void VelmoraRole::move(int count, velmoraPointSt* points) {
    if (count <= 0 || !points) return;
    // A walk in progress keeps its loop (every frame either way); only the path changes.
    if (points != path_) VELMORA_FREE(path_);
    path_ = points;
    pathCount_ = count;
    pathIndex_ = 0;
    // A role that has just come through a door usually stands in a door's window; leaving the door
    // unarmed keeps the new walk from sending it straight back.
    doorArmed_ = !inDoorWindow();
    if (!moveScheduled_) schedule([this](float dt) { moveLoop(dt); }, kMoveKey, kMovePeriod);
    moveScheduled_ = true;
}

// Drops the path and the loop but leaves the animation and paused_ alone. A path given while the
// role is paused therefore waits for resumeMove().
void VelmoraRole::stopMove() {
    VELMORA_FREE(path_);
    path_ = nullptr;
    pathCount_ = 0;
    pathIndex_ = 0;
    if (moveScheduled_) unschedule(kMoveKey);
    moveScheduled_ = false;
}

// Path and loop stay in place, and moveLoop() returns at once while paused. stand() sets the state
// to 1, so the first step after resumeMove() starts the run action again.
void VelmoraRole::pauseMove() {
    paused_ = true;
    stand();
}

void VelmoraRole::resumeMove() { paused_ = false; }

void VelmoraRole::pathEnd() {
    stopMove();
    stand();
    if (!isMainRole || !tracking || trackingRoleId <= 0 || !GameScene::curGameScene) return;
    GameSceneRoleLayer* roles = GameScene::curGameScene->getRoleLayer();
    VelmoraNpcRole* npc = roles ? roles->getNpcById(trackingRoleId) : nullptr;
    // With the NPC not found on this map, tracking stays on, so the end of a later walk can still
    // open the talk.
    if (!npc) return;
    setTracking(false);
    // The NPC turns to face the player: right (2) if the player stands further right, otherwise
    // left (6). This comes before stand(), which picks its action from the direction.
    npc->direction = x_ > npc->getX() ? 2 : 6;
    npc->stand();
    mapWorldRequests().talkToNpc(roleId, npc->roleId);
    Tlv_waitMsgbox::show();
}

// Has to follow updatePosition(), as the shadow, the view and the UI are worked out from the new
// position. View and UI follow the player's own role and no other.
void VelmoraRole::refreshAfterStep() {
    checkShadow();
    if (!isMe() || !GameScene::curGameScene) return;
    if (GameSceneMapLayer* layer = GameScene::curGameScene->getMapLayer()) layer->setViewPos(x_, y_);
    if (GameSceneUILayer* ui = GameScene::curGameScene->getUILayer()) ui->updateUIPositionAccordingRolePos(x_, y_);
}

void VelmoraRole::moveLoop(float dt) {
    if (paused_) return;
    if (!path_ || pathCount_ <= 0 || pathIndex_ >= pathCount_) {
        pathEnd();
        return;
    }
    const int64_t x = x_, y = y_;
    const int64_t tx = path_[pathIndex_].x, ty = path_[pathIndex_].y;
    // A point equal to the position, such as a path's first point, uses up one tick without a
    // step. It also keeps a zero distance out of the direction code below.
    if (x == tx && y == ty) {
        ++pathIndex_;
        return;
    }
    // Whole pixels, with the fraction dropped: 1/60 s gives 3 (from 3.67), 0.25 s gives 55.
    const int step = static_cast<int>(static_cast<float>(getStepLength()) * dt);
    int64_t dx = 0, dy = 0;
    int dir;
    if (x == tx) {
        dy = y < ty ? step : -step;
        dir = dy >= 1 ? 0 : 4;
    } else if (y == ty) {
        dx = x < tx ? step : -step;
        dir = dx >= 1 ? 2 : 6;
    } else {
        const double ex = static_cast<double>(tx - x), ey = static_cast<double>(ty - y);
        double distance = std::sqrt(ey * ey + ex * ex);
        if (!(distance > 1.0)) distance = 1.0;
        // Splits the step along the line to the point. For ex = 3, ey = 4 and step 3 the parts are
        // 1.8 and 2.4, cut to 1 and 2. A part cut to 0 holds that axis still until the other
        // arrives; the straight branches above then finish the walk.
        const double vx = step / distance * ex, vy = step / distance * ey;
        const double slope = vy / vx;
        dx = static_cast<int64_t>(vx);
        dy = static_cast<int64_t>(vy);
        const bool right = vx > 0;
        // The limits are the tangents of 67.5 and 22.5 degrees, which give each of the eight
        // directions a sector of 45 degrees. y grows downwards, and since opposite directions
        // share a slope, the sign of vx decides: a slope of 1.33 is 1 going right and 5 going
        // left.
        if (slope > 2.4142) dir = right ? 0 : 4;
        else if (slope > 0.4142) dir = right ? 1 : 5;
        else if (slope > -0.4142) dir = right ? 2 : 6;
        else if (slope > -2.4142) dir = right ? 3 : 7;
        else dir = right ? 4 : 0;
    }
    // The door test stands on the position before the step.
    if (inDoorWindow()) {
        VelmoraRole* me = GlobalData::getMainRole();
        // Doors are for the player's own role walking by itself: on a random walk, or as a
        // follower, it crosses the window without asking for a map change.
        if (doorArmed_ && me && me->roleId == roleId && !autoWalk_ && !(stateFlags & kFollowerFlag)) {
            int32_t target = 0;
            int16_t toX = 0, toY = 0;
            const int32_t map = GameScene::curGameScene->getMapLayer()->getMapId();
            // Both 0 (door found) and 1 (map not in the world graph) lead to the request. The
            // target read here is not sent; the request carries the current map, line and
            // position.
            if (VelmoraWorld::getInstance()->getTargetMapFromTrans(map, x_, y_, &target, &toX, &toY) != -1) {
                doorArmed_ = false;
                // Reports the position first, so the upload is not left up to 2 s behind when the
                // map change is asked for.
                uploadPositionLoop(0);
                stopMove();
                stopAutoWalk();
                velmora_send_1_24(roleId, map, static_cast<int8_t>(GlobalData::getCurLine()), static_cast<int16_t>(x_),
                                  static_cast<int16_t>(y_));
                return;
            }
        }
    } else {
        doorArmed_ = true;
    }
    // Starts the run action just on a change of direction or after another action, since doing it
    // on each tick would keep restarting it.
    if (dir != direction || actionState_ != 2) {
        direction = dir;
        run();
    }
    int64_t nx = x, ny = y;
    // Stops at the point instead of stepping past it: from y = 100 towards 102 with dy = 3 the
    // result is 102. Overshooting would make the role swing back and forth around the point.
    if (ny > ty) ny = std::max(ny + dy, ty);
    else if (ny < ty) ny = std::min(ny + dy, ty);
    if (nx > tx) nx = std::max(nx + dx, tx);
    else if (nx < tx) nx = std::min(nx + dx, tx);
    updatePosition(static_cast<int>(nx), static_cast<int>(ny));
    refreshAfterStep();
    if (nx == tx && ny == ty) ++pathIndex_;
}

void VelmoraRole::initRoleInMap() {
    // isMainRole has to be set before this call, or none of the loops is scheduled.
    if (!isMainRole) return;
    schedule([this](float dt) { heartBeatLoop(dt); }, "heartBeatLoop", 10.0f);
    schedule([this](float dt) { uploadPositionLoop(dt); }, "uploadPositionLoop", 2.0f);
    schedule([this](float dt) { calcStepLoop(dt); }, "calcStepLoop", 0.5f);
    schedule([this](float dt) { randWalk(dt); }, "randWalk", 1.0f);
}

void VelmoraRole::heartBeatLoop(float) {
    if (!GameScene::isSceneMapReady()) return;
    velmora_send_1_5(roleId);
    eng::log("send heart beat, roleId:%d", roleId);
}

void VelmoraRole::uploadPositionLoop(float) {
    if (!GameScene::isSceneMapReady()) return;
    // A follower returns before the last position is stored, so once it stops following, the next
    // tick uploads where it has got to.
    if ((x_ == lastUploadX_ && y_ == lastUploadY_) || (stateFlags & kFollowerFlag)) return;
    mapWorldRequests().position(roleId, x_, y_);
    lastUploadX_ = x_;
    lastUploadY_ = y_;
}

void VelmoraRole::calcStepLoop(float) {
    if (!GameScene::isSceneMapReady()) return;
    // Counts the half-second samples at which the role has moved, not pixels. 20 of them, at least
    // 10 s of walking, make one report; standing still neither adds to the count nor resets it.
    if (x_ == lastCountX_ && y_ == lastCountY_) return;
    if (++stepCount_ >= 20) {
        if (!(stateFlags & kFollowerFlag))
            mapWorldRequests().stepReport(GameScene::curGameScene->getMapLayer()->getMapId(),
                                          static_cast<int8_t>(GlobalData::getCurLine()), roleId);
        stepCount_ = 0;
    }
    lastCountX_ = x_;
    lastCountY_ = y_;
}

void VelmoraRole::randWalk(float) {
    if (!GameScene::isSceneMapReady() || !autoWalk_) return;
    if (stateFlags & kFollowerFlag) {
        stopAutoWalk();
        return;
    }
    VelmoraWorld::getInstance()->stopWorldPath();
    VelmoraMap* map = GameScene::curGameScene->getMapLayer()->getMap();
    const int64_t W = map->getPixelWidth(), H = map->getPixelHeight();
    const int64_t VW = VisibleRect::getVisibleWidth(), VH = VisibleRect::getVisibleHeight();
    // Gives a span one view wide around p, shifted to stay on the map. With size 2000 and view
    // 800, p = 100 gives 0 to 800, 1000 gives 600 to 1400 and 1900 gives 1200 to 2000. The last
    // two lines cover a map smaller than the view: size 500 gives 0 to 500.
    auto range = [](int64_t p, int64_t size, int64_t view, int64_t* lo, int64_t* hi) {
        if (p < view / 2) {
            *lo = 0;
            *hi = view;
        } else if (p + view / 2 > size) {
            *lo = size - view;
            *hi = size;
        } else {
            *lo = p - view / 2;
            *hi = p + view / 2;
        }
        *lo = std::max<int64_t>(*lo, 0);
        *hi = std::min<int64_t>(*hi, size);
    };
    int64_t xlo, xhi, ylo, yhi;
    range(x_, W, VW, &xlo, &xhi);
    range(y_, H, VH, &ylo, &yhi);
    std::srand(tiq_getUptime());
    const double u = std::rand() / (static_cast<double>(RAND_MAX) + 1.0);
    // u is below 1, so the target stays below xhi. The minimum of 1 keeps the width positive for
    // an empty span.
    const int tx = static_cast<int>(xlo + u * static_cast<double>(std::max<int64_t>(xhi - xlo, 1)));
    const double v = std::rand() / (static_cast<double>(RAND_MAX) + 1.0);
    const int ty = static_cast<int>(ylo + v * static_cast<double>(std::max<int64_t>(yhi - ylo, 1)));
    int count = 0;
    velmoraPointSt* points = nullptr;
    map->findPath(false, x_, y_, tx, ty, &count, &points, false);
    // move() takes over the array and replaces the walk in progress. If count is still 0 it
    // ignores the call, and the current walk goes on.
    move(count, points);
}

void VelmoraRole::autoWalk() {
    // Set before the icon is looked at, so the random walk works even if the icon cannot be made.
    // The tag test keeps repeated calls from stacking icons.
    autoWalk_ = true;
    if (getChildByTag(kAutoWalkTag)) return;
    if (eng::Armature* icon = makeIcon("yuguai")) {
        icon->setPosition(-150, (body_ ? body_->getHeight() : 0) + 80);
        addChild(icon, 100, kAutoWalkTag);
    }
}

void VelmoraRole::stopAutoWalk() {
    autoWalk_ = false;
    removeChildByTag(kAutoWalkTag);
}

void VelmoraRole::setTracking(bool on) {
    // The flag is shared by the role objects, but the icon is a child of this one. A new role
    // object shows no icon until this is called on it, even if tracking is already on.
    tracking = on;
    if (!on) {
        removeChildByTag(kFindRoadTag);
        return;
    }
    if (getChildByTag(kFindRoadTag)) return;
    if (eng::Armature* icon = makeIcon("findroad")) {
        icon->setPosition(-30, body_ ? body_->getHeight() : 0);
        addChild(icon, 100, kFindRoadTag);
    }
}
