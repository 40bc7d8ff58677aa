#pragma once
#include "eng/EventDispatcher.h"
#include "eng/LayerColor.h"
#include "eng/Ref.h"

namespace eng {
class Touch;
}

// The base of every popup: autoreleased and recorded when constructed, it swallows every touch
// while it is shown and asks its subclass through the common* hooks what a touch means.
//
// Client popups take their node tag from a stack of ids counting down from -10001.
class CommonModalLayer : public eng::LayerColor {
public:
    CommonModalLayer();
    ~CommonModalLayer() override;

    void onEnter() override;
    void onExit() override;

    virtual bool onTouchBegan(eng::Touch* touch);
    virtual void onTouchMoved(eng::Touch* touch);
    virtual void onTouchEnded(eng::Touch* touch);
    virtual void onTouchCancelled(eng::Touch* touch);

    // Hooks; all false here. A claimed touch (commonTouchBegan true) sends its moves, end and
    // cancellation to the other three.
    virtual bool commonTouchBegan(eng::Touch* touch);
    virtual bool commonTouchMoved(eng::Touch* touch);
    virtual bool commonTouchEnded(eng::Touch* touch);
    virtual bool commonTouchCancelled(eng::Touch* touch);
    // Asked when the touch begins and was not claimed: close the popup (at the next action
    // step), and let the touch reach what lies below.
    virtual bool commonIsNeedClose(eng::Touch* touch);
    virtual bool commonIsNeedPassby(eng::Touch* touch);

    void removeSelf();

    // The id stack: ids are handed out downwards and taken back only from the top.
    static int commonWinId;
    static int createNewCommonWinId();
    static int getTopCommonWinId();
    static void deleteTopCommonWinId(int id);
    static bool isCommonWinId(int id);

private:
    eng::RefPtr<eng::TouchListener> listener_;  // the listener of the current stay on stage
};
