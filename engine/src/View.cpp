/*
 * Maps frame pixels to design units, recomputing scales and design size whenever either input size
 * changes.
 */
#include "eng/View.h"

namespace eng {

void View::setFrameSize(float w, float h) {
    frame_ = Size(w, h);
    apply();
}

void View::setDesignResolutionSize(float w, float h, Policy policy) {
    requested_ = Size(w, h);
    policy_ = policy;
    apply();
}

void View::apply() {
    // Until both sizes are positive the old scales stay, which also avoids dividing by zero here.
    if (requested_.width <= 0 || requested_.height <= 0 || frame_.width <= 0 || frame_.height <= 0) return;
    scaleX_ = frame_.width / requested_.width;
    if (policy_ == Policy::FixedWidth) {
        scaleY_ = scaleX_;
        // A 1080x2400 frame with 720x1280 requested gives scale 1.5 and design 720x1600.
        design_ = Size(requested_.width, frame_.height / scaleX_);
    } else {
        scaleY_ = frame_.height / requested_.height;
        design_ = requested_;
    }
}

Vec2 View::frameToDesign(float px, float py) const {
    // Frame y runs down from the top, design y up from the bottom.
    return {px / scaleX_, (frame_.height - py) / scaleY_};
}

void View::setScissorInPoints(float x, float y, float w, float h) { scissor_ = Rect(x, y, w, h); }

} // namespace eng
