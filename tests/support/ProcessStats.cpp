/*
 * Counts the entries of the process's own directories under /proc, which ties it to Linux, and
 * polls the thread count until it falls far enough.
 */
#include "support/ProcessStats.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace support {
namespace {
int entries(const char* dir) {
    int n = 0;
    std::error_code ec;
    // A directory that cannot be opened counts as 0.
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}
} // namespace

int threadCount() { return entries("/proc/self/task"); }
// The directory iterator holds one descriptor of its own while counting.
int openDescriptorCount() { return entries("/proc/self/fd") - 1; }

bool waitForThreadCount(int n, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (threadCount() > n) {
        // Checked after counting, so even a zero timeout gets one look.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
} // namespace support
