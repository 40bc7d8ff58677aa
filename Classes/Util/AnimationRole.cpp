/*
 * Plays frame animations by swapping the sprite frame of one child sprite. play() resolves an
 * action's picture indices into cached frames through loadFrames(), update() turns elapsed time
 * into a frame index, and showFrame() puts that frame on the sprite and passes the index down to
 * bound children. A single play ends in finish(), which hands over the end callback. frames_ and
 * frameIndex_ belong together: the index counts resolved frames, not pictures of the record.
 */
#include "Util/AnimationRole.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Util/AnimationUtilManager.h"
#include "eng/Log.h"
#include "eng/SpriteFrameCache.h"

namespace {

// The AnimationRole children of a node, taken before anything is done to them.
std::vector<AnimationRole*> roleChildren(const eng::Node& node) {
    std::vector<AnimationRole*> out;
    for (eng::Node* child : node.getChildren())
        if (auto* role = dynamic_cast<AnimationRole*>(child)) out.push_back(role);
    return out;
}

} // namespace

// Compares the text behind the user data, so every AnimationRole child of parent must carry a C
// string there or null. Returning right after the removal matters, since the child list being
// walked has changed by then.
bool AnimationRole::removeNamedEffect(eng::Node* parent, const char* name) {
    if (!parent || !name) return false;
    for (eng::Node* c : parent->getChildren()) {
        auto* effect = dynamic_cast<AnimationRole*>(c);
        const char* data = effect ? static_cast<const char*>(effect->getUserData()) : nullptr;
        if (!data || std::strcmp(data, name) != 0) continue;
        effect->unscheduleUpdate();
        effect->setUserData(nullptr);
        effect->removeFromParent();
        return true;
    }
    return false;
}

AnimationRole* AnimationRole::create(const std::string& name) {
    auto* role = new AnimationRole;
    // init() returns true even for an unknown name; the missing record is what reveals it.
    if (!role->init(name) || !role->getRoleData()) {
        role->release();
        return nullptr;
    }
    role->autorelease();
    return role;
}

AnimationRole::~AnimationRole() = default;

bool AnimationRole::init(const std::string& name) {
    removeAllChildren();
    name_ = name;
    playing_ = false;
    finished_ = true;
    actionName_.clear();
    frameIndex_ = 0;
    msPerFrame_ = 0;
    elapsedMs_ = 0;
    sprite_.reset();
    frames_.clear();
    AnimationRoleData* data = nullptr;
    if (!name_.empty()) {
        data = AnimationUtilManager::sharedAnimationUtilManager()->getAnimationRoleData(name_);
        if (!data) ENG_ASSERT(false, "AnimationRoleData not exist! ");
    }
    setRoleData(data);
    scheduleUpdate();
    // Fading or tinting the node fades or tints its frame and its bound children.
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    return true;
}

void AnimationRole::setRoleData(AnimationRoleData* data) {
    if (data_.get() == data) return;
    data_.reset(data);
}

// The name is stored before the lookup, so after a failure actionName_ holds the refused action
// while frames_ is empty. True only means that the action exists: its frames may all be missing,
// and callers must test frames_ themselves.
bool AnimationRole::loadFrames(const std::string& action) {
    actionName_ = action;
    frames_.clear();
    AnimationRoleAction* act = data_ ? data_->getAction(action) : nullptr;
    if (!act) {
        eng::log("%s AnimationRole::play, no such action:%s", name_.c_str(), action.c_str());
        return false;
    }
    const std::vector<std::string>& pictures = data_->getPictures();
    eng::SpriteFrameCache* cache = eng::SpriteFrameCache::getInstance();
    frames_.reserve(act->getFrames().size());
    for (int32_t index : act->getFrames()) {
        if (index < 0 || size_t(index) >= pictures.size()) {
            eng::log("动画图片索引超出上限!");
            continue;
        }
        // A picture absent from the cache shortens the list: indices 0, 1, 2 with picture 1
        // missing give two frames, numbered 0 and 1.
        if (eng::SpriteFrame* frame = cache->getSpriteFrameByName(pictures[size_t(index)])) frames_.emplace_back(frame);
    }
    return true;
}

void AnimationRole::removeSprite() {
    // Null if the sprite was moved to another parent, so it is not taken away from there.
    // Otherwise the child list still holds it after the reset.
    eng::Sprite* old = getSprite();
    sprite_.reset();
    if (old) removeChild(old);
}

// The index must lie within frames_; nothing is checked here.
void AnimationRole::putSprite(int index) {
    sprite_.reset(eng::Sprite::createWithSpriteFrame(frames_[size_t(index)].get()));
    if (sprite_) addChild(sprite_.get());
}

// Asking for the current action again with loop > 0 keeps its frame and gathered time, so repeated
// calls do not make a walk cycle stutter. With loop <= 0 it starts over from frame 0.
bool AnimationRole::play(const std::string& action, int loop, eng::ActionInstant* endCallback, bool flipX,
                         bool flipY) {
    playing_ = true;
    finished_ = false;
    // Children get neither the callback nor the flips, so the callback runs once, for this node. A
    // child that refuses the action does not stop the parent.
    for (AnimationRole* child : roleChildren(*this)) child->play(action, loop, nullptr, false, false);
    endCallback_.reset(endCallback);

    // A sprite left over from a refused load has no frames behind it: load again.
    if (action == actionName_ && getSprite() && !frames_.empty()) {
        loop_ = loop;
        if (loop <= 0) {
            frameIndex_ = 0;
            elapsedMs_ = 0;
            showFrame(0);
        }
    } else {
        // Leaves the play finished and without a callback, so update() does not advance it.
        auto refuse = [this] {
            endCallback_.reset();
            finished_ = true;
            return false;
        };
        if (!loadFrames(action)) return refuse();
        float rate = data_->getAction(action)->getFrameRate();
        if (rate <= 0) {
            ENG_ASSERT(false, "AnimationRole::play, frameRate <= 0");
            msPerFrame_ = 0;
        } else {
            // A rate of 10 gives 100 ms for each frame.
            msPerFrame_ = 1000.0f / rate;
        }
        removeSprite();
        if (frames_.empty()) return refuse();
        putSprite(0);
        if (!getSprite()) return refuse();
        loop_ = loop;
        frameIndex_ = 0;
        elapsedMs_ = 0;
    }
    sprite_->setPosition(0, 0);
    sprite_->setFlippedX(flipX);
    sprite_->setFlippedY(flipY);
    return true;
}

// While paused or finished the time does not advance, but the current frame is still shown again,
// which keeps bound children in step.
void AnimationRole::update(float dt) {
    // Negative or NaN time counts as none; a stall counts as kMaxStepSeconds at most.
    double ms = dt > 0 ? double(std::min(dt, kMaxStepSeconds)) * 1000.0 : 0.0;
    const size_t count = frames_.size();
    if (playing_ && !finished_ && count > 0) {
        if (msPerFrame_ > 0 && count > 1) {
            // At 100 ms a frame, with 30 ms gathered and a step of 250 ms, 280 ms make 2 steps and
            // leave 80 ms for the next update.
            double gathered = double(elapsedMs_) + ms;
            double steps = std::floor(gathered / double(msPerFrame_));
            elapsedMs_ = float(gathered - steps * double(msPerFrame_));
            double index = double(frameIndex_) + steps;
            // From frame 3 of 4, those 2 steps give index 5: a loop wraps to frame 1, a single
            // play stops on frame 3 and finishes.
            if (index < double(count)) {
                frameIndex_ = int32_t(index);
            } else if (loop_ > 0) {
                frameIndex_ = int32_t(std::fmod(index, double(count)));
            } else {
                frameIndex_ = int32_t(count - 1);
                finish();
            }
        } else if (loop_ <= 0) {
            // A single play that cannot advance still ends, so nobody waits on it for ever.
            if (msPerFrame_ > 0) {
                elapsedMs_ = float(double(elapsedMs_) + ms);
                if (elapsedMs_ >= msPerFrame_) finish();
            } else {
                finish();
            }
        }
    }
    showFrame(frameIndex_);
}

void AnimationRole::finish() {
    finished_ = true;
    elapsedMs_ = 0;
    // Taken out of the member first, so the callback is handed over once; the local reference
    // holds it until runAction() has it.
    eng::RefPtr<eng::ActionInstant> callback = std::move(endCallback_);
    endCallback_.reset();
    if (callback) runAction(callback.get());
}

void AnimationRole::showFrame(int index) {
    eng::Sprite* sprite = getSprite();
    if (sprite && index >= 0 && size_t(index) < frames_.size()) {
        eng::SpriteFrame* frame = frames_[size_t(index)].get();
        if (sprite->getSpriteFrame() != frame) sprite->setSpriteFrame(frame);
    }
    // Nothing here adds or removes children, so the list is walked as it stands.
    for (eng::Node* node : getChildren()) {
        auto* child = dynamic_cast<AnimationRole*>(node);
        if (!child || !child->bound_ || child->frames_.empty()) continue;
        // A shorter child waits on its last frame: parent index 5 with 4 child frames shows frame
        // 3. The clamped index is what goes on to the child's own bound children.
        child->frameIndex_ = std::min<int32_t>(index, int32_t(child->frames_.size()) - 1);
        child->showFrame(child->frameIndex_);
    }
}

// Refusing an ancestor keeps the tree free of cycles, on which showFrame() would recurse without
// end.
bool AnimationRole::addBindRole(AnimationRole* child) {
    if (!child || child == this || child->getParent() || child->isAncestorOf(this)) {
        eng::log("AnimationRole::addBindRole: refused a child that is null, placed already or this node's ancestor");
        return false;
    }
    // Before the first play the action name is empty and this succeeds without frames; the
    // parent's play() loads them later.
    if (!child->initBindRoleActionFrames(actionName_, frameIndex_)) return false;
    child->bound_ = true;
    addChild(child, kBoundZOrder);
    // The parent's showFrame() drives the child from now on; its own update would advance it a
    // second time.
    child->unscheduleUpdate();
    return true;
}

// Takes every AnimationRole child off, including one that was added without addBindRole(). The
// list from roleChildren() is a copy, so removing while walking it is sound.
void AnimationRole::delAllBindRole() {
    for (AnimationRole* child : roleChildren(*this)) {
        child->bound_ = false;
        removeChild(child);
    }
}

// Loads the action at the parent's frame without starting a play: no rate, loop or callback is
// set. Deeper children are loaded first, and their failures do not affect the result.
bool AnimationRole::initBindRoleActionFrames(const std::string& action, int frameIndex) {
    if (action.empty()) return true;
    for (AnimationRole* child : roleChildren(*this)) child->initBindRoleActionFrames(action, frameIndex);
    if (!loadFrames(action)) return false;
    removeSprite();
    if (frames_.empty()) return false;
    frameIndex_ = std::clamp<int32_t>(frameIndex, 0, int32_t(frames_.size()) - 1);
    putSprite(frameIndex_);
    return getSprite() != nullptr;
}

// May be null when the cache lacks the record's first picture; the size getters then return 0.
eng::SpriteFrame* AnimationRole::firstFrame() const {
    if (!frames_.empty()) return frames_.front().get();
    if (!data_ || data_->getPictures().empty()) return nullptr;
    return eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(data_->getPictures().front());
}

float AnimationRole::getWidth() const {
    eng::SpriteFrame* frame = firstFrame();
    return frame ? frame->getRect().size.width : 0;
}

float AnimationRole::getHeight() const {
    eng::SpriteFrame* frame = firstFrame();
    return frame ? frame->getRect().size.height : 0;
}
