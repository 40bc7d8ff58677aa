#pragma once
#include "eng/Geometry.h"

namespace eng {

// Frame (pixels) to design space. With a fixed width the scale is frame width / design
// width and the design height follows the frame: 1280x800 gives 960x600.
class View {
public:
    enum class Policy { FixedWidth, ExactFit };
    void setFrameSize(float w, float h);
    Size getFrameSize() const { return frame_; }
    void setDesignResolutionSize(float w, float h, Policy policy);
    Size getDesignResolutionSize() const { return design_; }
    Size getVisibleSize() const { return design_; }
    Vec2 getVisibleOrigin() const { return {0, 0}; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    // Frame pixels (y down, origin top-left) to design points (y up).
    Vec2 frameToDesign(float px, float py) const;

    // Scissor in design points; the state is kept so code can restore an enclosing one.
    void setScissorInPoints(float x, float y, float w, float h);
    void enableScissor(bool on) { scissorOn_ = on; }
    bool isScissorEnabled() const { return scissorOn_; }
    Rect getScissorRect() const { return scissor_; }

private:
    void apply();
    Size frame_{960, 540};
    Size requested_{960, 540};
    Size design_{960, 540};
    Policy policy_ = Policy::FixedWidth;
    float scaleX_ = 1, scaleY_ = 1;
    bool scissorOn_ = false;
    Rect scissor_;
};

} // namespace eng
