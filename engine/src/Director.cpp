/*
 * Drives the program one frame at a time: step runs posted calls, then actions and the scheduler,
 * commits a requested scene, draws, and drains the autorelease pool. A scene change is a request
 * that waits for commitScene, except for the first scene, which runWithScene enters at once. The
 * director holds a reference for each of running_, pending_ and outgoing_, and outgoing_ is set
 * only while a slide is under way. Posting is guarded by a mutex, but step belongs to the main
 * thread.
 */
#include "eng/Director.h"

#include <vector>

#include "eng/ActionManager.h"
#include "eng/EventDispatcher.h"
#include "eng/Log.h"
#include "eng/Ref.h"
#include "eng/Renderer.h"
#include "eng/Scene.h"
#include "eng/Scheduler.h"
#include "eng/Thread.h"
#include "eng/View.h"

namespace eng {
namespace {
// Singletons register their hooks on first use, which may be on any thread.
std::mutex& resetHooksMutex() {
    // Allocated once and never freed, so it stays usable while static objects are being destroyed.
    static auto* m = new std::mutex;
    return *m;
}
std::vector<std::function<void()>>& resetHooks() {
    static auto* h = new std::vector<std::function<void()>>;
    return *h;
}
} // namespace

Director* Director::getInstance() {
    // The first call may come from a worker (a host callback posting its work): it makes
    // the director, but the main thread stays the one the program named.
    static Director* d = [] {
        claimMainThread();
        return new Director;
    }();
    return d;
}

Director::Director()
    : view_(std::make_unique<View>()),
      scheduler_(std::make_unique<Scheduler>()),
      actions_(std::make_unique<ActionManager>()),
      events_(std::make_unique<EventDispatcher>()),
      renderer_(std::make_unique<Renderer>()) {}

Size Director::getVisibleSize() const { return view_->getVisibleSize(); }
Vec2 Director::getVisibleOrigin() const { return view_->getVisibleOrigin(); }

void Director::setRenderer(std::unique_ptr<Renderer> r) {
    // A null renderer is ignored because step dereferences renderer_ without a check.
    if (r) renderer_ = std::move(r);
}

void Director::runWithScene(Scene* scene) {
    if (running_) {
        replaceScene(scene);
        return;
    }
    if (!scene) return;
    scene->retain();
    running_ = scene;
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    // Retaining first keeps the scene alive when the same one is requested twice. The latest
    // request wins.
    scene->retain();
    if (pending_) pending_->release();
    pending_ = scene;
    pendingSlide_ = 0;
}

void Director::replaceSceneSlideInFromRight(Scene* scene, float seconds) {
    replaceScene(scene);
    // A null request leaves an earlier pending scene and its slide as they were.
    if (pending_ == scene) pendingSlide_ = seconds > 0 ? seconds : 0;
}

void Director::commitScene() {
    if (!pending_) return;
    if (outgoing_) finishTransition();  // a request during a transition ends it first
    Scene* next = pending_;
    float slide = pendingSlide_;
    // Cleared before the enter and exit callbacks below, so a scene requested by one of them waits
    // for the next commit.
    pending_ = nullptr;
    Scene* old = running_;
    running_ = next;  // already retained by the request
    if (slide > 0 && old) {
        outgoing_ = old;
        slideTime_ = slide;
        slideElapsed_ = 0;
        events_->cancelAllTouches();
        // New touches stay blocked until finishTransition turns them on again.
        events_->setTouchesEnabled(false);
        old->onExitTransitionDidStart();
        // The new scene starts one visible width to the right. The old one is still drawn during
        // the slide, so its exit waits for finishTransition.
        next->setPosition(getVisibleSize().width, 0);
        next->onEnter();
        return;
    }
    if (old) {
        events_->cancelAllTouches();
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
    }
    next->onEnter();
    next->onEnterTransitionDidFinish();
    // If the running scene was requested again, old and next are the same object; its two
    // references carry it through exit and re-entry, and this drops one.
    if (old) old->release();
}

void Director::advanceTransition(float dt) {
    if (!outgoing_) return;
    slideElapsed_ += dt;
    float t = slideElapsed_ / slideTime_;
    // The tolerance ends the slide when summed frame times fall just short of the full duration.
    if (t >= 1.0f - 1e-6f) {
        finishTransition();
        return;
    }
    // With slideTime_ 0.5 and 0.125 elapsed, t is 0.25 and the scene stands at three quarters of
    // the width.
    running_->setPosition(getVisibleSize().width * (1.0f - t), 0);
}

void Director::finishTransition() {
    Scene* old = outgoing_;
    outgoing_ = nullptr;
    running_->setPosition(0, 0);
    old->onExit();
    old->cleanup();
    old->release();
    running_->onEnterTransitionDidFinish();
    events_->setTouchesEnabled(true);
}

void Director::shutdownScenes() {
    events_->cancelAllTouches();
    // The pending request has not been entered yet, so it needs a release but no exit or cleanup.
    if (pending_) { pending_->release(); pending_ = nullptr; }
    if (outgoing_) {
        Scene* o = outgoing_;
        outgoing_ = nullptr;
        o->onExit();
        o->cleanup();
        o->release();
    }
    if (running_) {
        Scene* r = running_;
        running_ = nullptr;
        r->onExit();
        r->cleanup();
        r->release();
    }
    events_->setTouchesEnabled(true);
}

bool Director::step(float dt) {
    ENG_MAIN_THREAD_ONLY();
    if (ended_ || !animating_) return false;
    ++frames_;
    totalTime_ += dt;

    // 1. Posted calls. Calls posted by these calls wait for the next frame.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        // Swapped out so that the calls run without the lock; a call that posts again would
        // otherwise block on postMutex_.
        batch.swap(posts_);
    }
    for (auto& fn : batch) fn();

    // 2. Scheduler pass, actions first.
    actions_->update(dt);
    scheduler_->update(dt);

    // 3. Scene commit and transition.
    commitScene();
    // A slide committed just above already moves by this frame's dt.
    advanceTransition(dt);

    // 4. Visit.
    renderer_->beginFrame();
    if (outgoing_) outgoing_->visit(*renderer_, AffineTransform::identity(), 255);
    if (running_) running_->visit(*renderer_, AffineTransform::identity(), 255);
    renderer_->endFrame();

    // 5. Autorelease drain, and the end if one was asked for.
    AutoreleasePool::instance().drain();
    // The frame that sees the end request still completes and returns true; the next step returns
    // false.
    if (endRequested_) {
        shutdownScenes();
        AutoreleasePool::instance().drain();
        ended_ = true;
    }
    return true;
}

void Director::post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        posts_.push_back(std::move(fn));
    }
    postCv_.notify_all();
}

size_t Director::pendingPosts() const {
    std::lock_guard<std::mutex> lock(postMutex_);
    return posts_.size();
}

bool Director::waitForPost(int timeoutMs) {
    std::unique_lock<std::mutex> lock(postMutex_);
    // The predicate covers spurious wake-ups and posts made before the wait began; false means the
    // time ran out with nothing queued.
    return postCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !posts_.empty(); });
}

void Director::addResetHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(resetHooksMutex());
    resetHooks().push_back(std::move(hook));
}

// Returns the director to its starting state in place. The action manager, scheduler and
// dispatcher are emptied but stay the same objects, while the view and renderer are replaced, so
// pointers to those two must be fetched again.
void Director::reset() {
    shutdownScenes();
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        posts_.clear();
    }
    actions_->clear();
    scheduler_->clear();
    events_->clear();
    AutoreleasePool::instance().drain();
    // By index: a hook that creates a singleton for the first time registers a hook of its own.
    for (size_t i = 0;; ++i) {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(resetHooksMutex());
            if (i >= resetHooks().size()) break;
            // Copied and then called outside the lock, since the hook may call addResetHook, which
            // takes the same mutex and can reallocate the vector.
            hook = resetHooks()[i];
        }
        hook();
    }
    AutoreleasePool::instance().drain();
    view_ = std::make_unique<View>();
    renderer_ = std::make_unique<Renderer>();
    endRequested_ = ended_ = false;
    animating_ = true;
    interval_ = 1.0f / 60;
    frames_ = 0;
    totalTime_ = 0;
}

} // namespace eng
