#pragma once
// Waits until everything the client has queued so far has reached the peer. The
// connection keeps frame order, so a marker sent now arrives after all of them; a test
// that counts frames after it neither races the send thread nor waits a guessed time.
#include "support/LoopbackPeer.h"

namespace support {
// Returns whether the marker arrived before the timeout. The marker is a 0x2501 frame,
// which nothing else in the client sends. The engine is not stepped while it waits.
bool flushToPeer(const LoopbackPeer& peer, int timeoutMs = 5000);
} // namespace support
