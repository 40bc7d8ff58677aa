#include "support/SendFence.h"

#include <chrono>
#include <string>
#include <thread>

#include "Net/velmora_protocal.h"

namespace support {
namespace {
size_t markersAt(const LoopbackPeer& peer) {
    size_t n = 0;
    for (const std::string& f : peer.frames())
        if (f.size() >= 6 && static_cast<unsigned char>(f[4]) == 0x25 && static_cast<unsigned char>(f[5]) == 0x01) ++n;
    return n;
}
} // namespace

// Sending needs no engine frame (the send thread writes the queue), so this waits without
// stepping the engine: the game clock stays where the test put it.
bool flushToPeer(const LoopbackPeer& peer, int timeoutMs) {
    const size_t before = markersAt(peer);
    if (velmora_send_22_1("") != 0) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (markersAt(peer) <= before) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace support
