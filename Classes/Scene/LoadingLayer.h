#pragma once
#include "Common/CommonModalLayer.h"

// The loading cover: a progress bar that can advance by itself. One instance at a time is
// the current one.
class LoadingLayer : public CommonModalLayer {
public:
    static LoadingLayer* create();
    static LoadingLayer* getInstance() { return s_current; }
    // Removes the current loading layer from its parent; nothing when there is none.
    static void close();
    ~LoadingLayer() override;

    void setPercent(int percent) { percent_ = percent; }
    int getPercent() const { return percent_; }
    // The self-advancing progress; the shown percentage stays where it is.
    void setFake(bool on) { fake_ = on; }
    bool isFake() const { return fake_; }
    void setBarVisible(bool on) { barVisible_ = on; }
    bool isBarVisible() const { return barVisible_; }

private:
    LoadingLayer();
    void updateProgress(float dt);
    static LoadingLayer* s_current;
    int percent_ = 0;
    bool fake_ = false;
    bool barVisible_ = true;
};
