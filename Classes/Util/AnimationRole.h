#pragma once
// The node that shows one registered frame animation and plays its actions by name.
//
// The current frame is one child sprite, advanced in the per-frame update at the action's
// frame rate. A looping play (loop > 0) repeats for ever; a single play (loop <= 0) stops
// on its last frame and then runs its end callback on this node as an action, so the
// callback acts in the following action pass. A single play that cannot advance (one
// frame, or a rate of 0 or below) still ends where it stands: after one frame period,
// or at the first update when there is no period. Bound children (a weapon, a mount)
// show the frame index of their parent and are driven by it.
#include <cstdint>
#include <string>
#include <vector>

#include "Util/AnimationRoleData.h"
#include "eng/ActionInstant.h"
#include "eng/Node.h"
#include "eng/Ref.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrame.h"

class AnimationRole : public eng::Node {
public:
    // Bound children sit above the frame of their parent.
    static constexpr int kBoundZOrder = 100;
    // One update never counts more time than this (a stall, a debugger, a clock jump).
    static constexpr float kMaxStepSeconds = 5.0f;

    // Null when no animation of that name is registered (or the name is empty).
    static AnimationRole* create(const std::string& name);
    ~AnimationRole() override;

    // Battle effects carry their name as user data; this takes the first child of parent
    // so named off the stage (its update stopped first). False when none is there.
    static bool removeNamedEffect(eng::Node* parent, const char* name);

    using eng::Node::init;
    virtual bool init(const std::string& name);
    virtual AnimationRoleData* getRoleData() const { return data_.get(); }
    virtual void setRoleData(AnimationRoleData* data);

    // Loads (or goes on with) an action; false when the record lacks it or none of its
    // frames exists. A refused play drops the callback without running it: the caller
    // hears false and goes on by itself.
    bool play(const std::string& action, int loop, eng::ActionInstant* endCallback = nullptr, bool flipX = false,
              bool flipY = false);
    void pause() { playing_ = false; }
    void resume() { playing_ = true; }

    // Attaches a child that follows this node's frames; refused (false) when the child
    // cannot load this node's current action or already has a parent.
    bool addBindRole(AnimationRole* child);
    void delAllBindRole();
    bool initBindRoleActionFrames(const std::string& action, int frameIndex);

    // Of the first frame of the current action, else of the record's first picture; 0 without.
    float getWidth() const;
    float getHeight() const;

    void update(float dt) override;

    // ---- state, for the callers that wait on a play ---------------------------------------
    const std::string& getAnimationName() const { return name_; }
    const std::string& getCurrentAction() const { return actionName_; }
    int getFrameIndex() const { return frameIndex_; }
    size_t getFrameCount() const { return frames_.size(); }
    float getElapsedMs() const { return elapsedMs_; }
    bool isPlaying() const { return playing_; }
    bool isFinished() const { return finished_; }
    bool isBound() const { return bound_; }
    int getLoop() const { return loop_; }
    // Null when none is loaded or someone took it off this node.
    eng::Sprite* getSprite() const { return sprite_ && sprite_->getParent() == this ? sprite_.get() : nullptr; }

private:
    AnimationRole() = default;

    // Steps 1 to 3 of loading: the name becomes current and the frames are resolved.
    bool loadFrames(const std::string& action);
    void removeSprite();
    void putSprite(int index);
    void showFrame(int index);
    void finish();
    eng::SpriteFrame* firstFrame() const;

    std::string name_;
    eng::RefPtr<AnimationRoleData> data_;
    eng::RefPtr<eng::Sprite> sprite_;  // also a child
    int32_t loop_ = 0;
    bool playing_ = false;
    bool finished_ = true;
    std::string actionName_;
    int32_t frameIndex_ = 0;
    std::vector<eng::RefPtr<eng::SpriteFrame>> frames_;
    float msPerFrame_ = 0;
    float elapsedMs_ = 0;
    eng::RefPtr<eng::ActionInstant> endCallback_;
    bool bound_ = false;
};
