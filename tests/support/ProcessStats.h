#pragma once
// What the process holds right now, for tests that must leave nothing behind.
namespace support {
int threadCount();
int openDescriptorCount();
// Waits (up to timeoutMs) for the thread count to come down to at most n: finished
// threads leave the task list a moment after they return.
bool waitForThreadCount(int n, int timeoutMs = 2000);
} // namespace support
