#pragma once
// The main thread is the one that first touched the director; debug builds check it.
namespace eng {
void markMainThread();
bool isMainThread();
} // namespace eng
#ifndef NDEBUG
#define ENG_MAIN_THREAD_ONLY() ::eng::softAssert(::eng::isMainThread(), "main thread only")
#else
#define ENG_MAIN_THREAD_ONLY() ((void)0)
#endif
