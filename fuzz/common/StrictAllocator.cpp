// Linked into every fuzz target: a tracked free of an address the tracker does not know
// (a double free among them) ends the run at once as a crash, with the place that did it.
#include <cstdio>
#include <cstdlib>

#include "Util/velmora_mem.h"

namespace {
[[noreturn]] void abortOnBadFree(const char* file, int line) {
    std::fprintf(stderr, "tracked free of an address that is not allocated (freed twice?) at %s:%d\n",
                 file ? file : "", line);
    std::abort();
}
const bool g_installed = (velmora_setBadFreeHandler(&abortOnBadFree), true);
}  // namespace
