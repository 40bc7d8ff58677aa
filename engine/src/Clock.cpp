/*
 * Gives the time in milliseconds from an installed source, or from the system clock when none is
 * set.
 */
#include "eng/Clock.h"

#include <chrono>
#include <mutex>

namespace eng {
namespace {
std::mutex g_mutex;
std::function<int64_t()>& source() {
    static auto* s = new std::function<int64_t()>;
    return *s;
}
} // namespace

int64_t nowMillis() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The source runs under the lock, so it must not call nowMillis or setTimeSource itself.
        if (source()) return source()();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void setTimeSource(std::function<int64_t()> s) {
    std::lock_guard<std::mutex> lock(g_mutex);
    source() = std::move(s);
}

} // namespace eng
