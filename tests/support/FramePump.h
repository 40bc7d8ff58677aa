#pragma once
// Runs engine frames until a condition holds, for tests with real threads behind
// them. Frames are spaced by a short sleep so that other threads make progress.
#include <functional>

namespace support {
// Returns whether the condition held before the timeout.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs frames for about ms milliseconds of wall time.
void pumpFor(int ms);
} // namespace support
