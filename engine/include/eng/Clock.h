#pragma once
// The engine's millisecond time source. Real wall clock by default; tests inject one.
#include <cstdint>
#include <functional>

namespace eng {
int64_t nowMillis();
void setTimeSource(std::function<int64_t()> source);  // null restores the wall clock
} // namespace eng
