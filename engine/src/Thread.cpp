/*
 * Remembers one thread as the main one in an atomic id; until an id is stored, isMainThread
 * answers true on every thread.
 */
#include "eng/Thread.h"

#include <atomic>
#include <thread>

namespace eng {
namespace {
std::atomic<std::thread::id> g_main{};
}
void markMainThread() { g_main.store(std::this_thread::get_id()); }
bool claimMainThread() {
    std::thread::id none{};
    // A failed exchange puts the stored id into none, so the thread that already holds the claim
    // succeeds again while others get false.
    return g_main.compare_exchange_strong(none, std::this_thread::get_id()) || none == std::this_thread::get_id();
}
bool isMainThread() {
    auto id = g_main.load();
    return id == std::thread::id{} || id == std::this_thread::get_id();
}
} // namespace eng
