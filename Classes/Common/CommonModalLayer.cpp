/*
 * Forwards touches to the popup while it is on stage and decides from its hooks whether to claim
 * them, close the popup or let them through. A close asked for during a touch is queued as an
 * action that calls removeSelf, so the popup outlives its own handler. A static counter shared by
 * all popups yields the window ids, and a popup whose tag is the newest id gives it back on
 * leaving the stage.
 */
#include "Common/CommonModalLayer.h"

#include "Util/velmora_mem.h"
#include "eng/Action.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Touch.h"

namespace {

constexpr int kWinIdBase = -10000;

// Removes the popup at the engine's next action step, so that a touch handler never
// destroys the popup it is running in.
class RemoveSelfAction : public eng::Action {
public:
    void step(float) override {
        if (done_) return;
        // Set before the removal, because the cleanup can let go of the popup's actions, this one
        // among them.
        done_ = true;
        if (auto* popup = dynamic_cast<CommonModalLayer*>(target_)) popup->removeSelf();
    }
    bool isDone() const override { return done_; }
    eng::Action* clone() const override { return eng::makeAutoreleased<RemoveSelfAction>(); }

private:
    bool done_ = false;
};

} // namespace

int CommonModalLayer::commonWinId = 0;

CommonModalLayer::CommonModalLayer() {
    autorelease();
    addClassAddrEx(this, "Classes/Common/CommonModalLayer", 20);
}

CommonModalLayer::~CommonModalLayer() { removeClassAddrEx(this, "Classes/Common/CommonModalLayer", 27); }

void CommonModalLayer::onEnter() {
    eng::LayerColor::onEnter();
    eng::TouchListener* listener = eng::TouchListener::forwardingTo(this);
    listener->setSwallowTouches(true);
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(listener, this);
    listener_ = listener;
}

void CommonModalLayer::onExit() {
    eng::LayerColor::onExit();
    // A new listener is made at every entry; drop this one so that re-entering does not double it.
    if (listener_) eng::Director::getInstance()->getEventDispatcher()->removeListener(listener_.get());
    listener_.reset();
    // Only the id on top of the stack is taken back; any other tag leaves the counter as it is.
    if (isCommonWinId(getTag())) deleteTopCommonWinId(getTag());
}

bool CommonModalLayer::onTouchBegan(eng::Touch* touch) {
    // Hidden through an ancestor, or off the stage, the popup does not stand in the way.
    if (!isRunning() || !isVisibleInTree()) return false;
    // A touch claimed by the subclass ends the questions here, so it cannot also close the popup.
    if (commonTouchBegan(touch)) return true;
    if (commonIsNeedClose(touch)) runAction(eng::makeAutoreleased<RemoveSelfAction>());
    // The closing touch is still kept from the layers below unless the subclass lets it pass.
    return !commonIsNeedPassby(touch);
}

// The results of these three hooks are dropped; only commonTouchBegan has a say in who owns the
// touch.
void CommonModalLayer::onTouchMoved(eng::Touch* touch) { commonTouchMoved(touch); }
void CommonModalLayer::onTouchEnded(eng::Touch* touch) { commonTouchEnded(touch); }
void CommonModalLayer::onTouchCancelled(eng::Touch* touch) { commonTouchCancelled(touch); }

bool CommonModalLayer::commonTouchBegan(eng::Touch*) { return false; }
bool CommonModalLayer::commonTouchMoved(eng::Touch*) { return false; }
bool CommonModalLayer::commonTouchEnded(eng::Touch*) { return false; }
bool CommonModalLayer::commonTouchCancelled(eng::Touch*) { return false; }
bool CommonModalLayer::commonIsNeedClose(eng::Touch*) { return false; }
bool CommonModalLayer::commonIsNeedPassby(eng::Touch*) { return false; }

void CommonModalLayer::removeSelf() { removeFromParentAndCleanup(true); }

int CommonModalLayer::createNewCommonWinId() {
    // The counter moves first: from 0 it goes to -1, giving -10001, and the next call gives
    // -10002.
    --commonWinId;
    return getTopCommonWinId();
}

int CommonModalLayer::getTopCommonWinId() { return commonWinId + kWinIdBase; }

void CommonModalLayer::deleteTopCommonWinId(int id) {
    if (id != getTopCommonWinId()) return;
    // With no id handed out the top is -10000, which isCommonWinId accepts too; this test keeps
    // the counter from rising above 0.
    if (commonWinId < 0) ++commonWinId;
}

bool CommonModalLayer::isCommonWinId(int id) { return id >= getTopCommonWinId() && id <= kWinIdBase; }
