#pragma once
// The main thread runs the frame loop. The program names it first thing (main, the native
// entry); otherwise the first thread to touch the director is taken. Debug builds check it.
namespace eng {
void markMainThread();
// Marks the calling thread unless one is marked already; false when another one is.
bool claimMainThread();
bool isMainThread();
} // namespace eng
#ifndef NDEBUG
#define ENG_MAIN_THREAD_ONLY() ::eng::softAssert(::eng::isMainThread(), "main thread only")
#else
#define ENG_MAIN_THREAD_ONLY() ((void)0)
#endif
