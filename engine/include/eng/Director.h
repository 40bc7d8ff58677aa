#pragma once
// The director owns the running scene and the frame pump.
//
// One frame, step(dt) (engine/README.md, "Frame order"):
//   1. calls posted from any thread, in posting order;
//   2. the scheduler pass: actions first, then per-frame updates, then selectors;
//   3. the pending scene replacement is committed, and a transition advances;
//   4. the visit: every visible node draws into the renderer;
//   5. the autorelease pool is drained.
// Input arrives between frames and is dispatched at once.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "eng/Geometry.h"

namespace eng {

class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class View;

class Director {
public:
    static Director* getInstance();

    View* getView() { return view_.get(); }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Size getWinSize() const { return getVisibleSize(); }

    Scene* getRunningScene() const { return running_; }
    void runWithScene(Scene* scene);
    // Takes effect at step 3 of the current frame (or of the next one, if asked between
    // frames). The last request wins; earlier ones are released without entering.
    void replaceScene(Scene* scene);
    // The new scene enters at once, slides in from x = width to 0 over the duration,
    // and the old scene exits at the end. Touches are dropped meanwhile.
    void replaceSceneSlideInFromRight(Scene* scene, float seconds);
    Scene* getPendingScene() const { return pending_; }
    bool isTransitioning() const { return outgoing_ != nullptr; }

    // Recorded; at the end of the frame every scene exits and is released.
    void end() { endRequested_ = true; }
    bool hasEnded() const { return ended_; }
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    float getAnimationInterval() const { return interval_; }
    void setAnimationInterval(float s) { interval_ = s; }

    Scheduler* getScheduler() { return scheduler_.get(); }
    ActionManager* getActionManager() { return actions_.get(); }
    EventDispatcher* getEventDispatcher() { return events_.get(); }
    Renderer& getRenderer() { return *renderer_; }
    void setRenderer(std::unique_ptr<Renderer> r);

    // Runs one frame. Returns false (and does nothing) while the loop is stopped or
    // after the director has ended.
    bool step(float dt);
    uint64_t getFrameCount() const { return frames_; }
    double getTotalTime() const { return totalTime_; }

    // Thread-safe: fn runs on the main thread at step 1 of a coming frame.
    void post(std::function<void()> fn);
    size_t pendingPosts() const;
    // Blocks until a post is queued or the timeout passes (for tests with real threads).
    bool waitForPost(int timeoutMs);

    // Back to a fresh engine: scenes released, queues and caches emptied. Modules
    // with caches of their own register a hook.
    void reset();
    static void addResetHook(std::function<void()> hook);

private:
    Director();
    void commitScene();
    void advanceTransition(float dt);
    void finishTransition();
    void shutdownScenes();

    std::unique_ptr<View> view_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<ActionManager> actions_;
    std::unique_ptr<EventDispatcher> events_;
    std::unique_ptr<Renderer> renderer_;
    Scene* running_ = nullptr;   // retained
    Scene* pending_ = nullptr;   // retained
    float pendingSlide_ = 0;
    Scene* outgoing_ = nullptr;  // retained during a transition
    float slideTime_ = 0, slideElapsed_ = 0;
    bool endRequested_ = false, ended_ = false;
    bool animating_ = true;
    float interval_ = 1.0f / 60;
    uint64_t frames_ = 0;
    double totalTime_ = 0;

    mutable std::mutex postMutex_;
    std::condition_variable postCv_;
    std::deque<std::function<void()>> posts_;
};

} // namespace eng
