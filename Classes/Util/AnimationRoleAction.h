#pragma once
// One named action of a frame animation: the picture indices of its frames, in playing
// order, and the frame rate at which they are played.
#include <cstdint>
#include <string>
#include <vector>

#include "eng/Ref.h"

class AnimationRoleAction : public eng::Ref {
public:
    // Empty name, rate 0, no frames; autoreleased.
    static AnimationRoleAction* create();

    const std::string& getName() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // Frames per second; 0 or below means the action does not advance.
    float getFrameRate() const { return frameRate_; }
    void setFrameRate(float rate) { frameRate_ = rate; }
    // Read with the description; nothing plays them.
    int getRotation() const { return rotation_; }
    void setRotation(int r) { rotation_ = r; }
    bool isFlipX() const { return flipX_; }
    void setFlipX(bool f) { flipX_ = f; }

    // Indices into the animation's picture list; unchecked here, the player checks them.
    const std::vector<int32_t>& getFrames() const { return frames_; }
    void addFrame(int32_t pictureIndex) { frames_.push_back(pictureIndex); }

private:
    std::string name_;
    float frameRate_ = 0;
    int rotation_ = 0;
    bool flipX_ = false;
    std::vector<int32_t> frames_;
};
