/*
 * Steps the headless engine on the calling thread; pumpFor reuses the timed loop with a condition
 * that stays false.
 */
#include "support/FramePump.h"

#include <chrono>
#include <thread>

#include "eng/Headless.h"

namespace support {
bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Tested before the clock, so a condition that already holds succeeds even with a zero
        // timeout.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        eng::headless::step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}
} // namespace support
