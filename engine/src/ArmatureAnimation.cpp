/*
 * Tracks which movement was started and counts the starts; a negative index is logged and leaves
 * the current state untouched.
 */
#include "eng/ArmatureAnimation.h"

#include "eng/Log.h"

namespace eng {

void ArmatureAnimation::playWithIndex(int index, int durationTo, int loop) {
    if (index < 0) {
        log("ArmatureAnimation: no movement %d", index);
        return;
    }
    index_ = index;
    loop_ = loop != 0;
    playing_ = true;
    ++plays_;
}

} // namespace eng
