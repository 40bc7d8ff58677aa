#pragma once
// The tracked allocator: every block the protocol, the stores, the codec and the windows
// allocate for their records, and every long-lived object, is recorded under the source
// path and line that asked for it, so that the report at exit names whatever leaked.
//
// Main thread only: the tracker takes no lock.
#include <cstddef>
#include <cstdint>

// A zero-filled block of `size` bytes, recorded; null (nothing recorded) when the size is
// below 1 or the heap is exhausted.
void* velmora_mallocEx(int size, const char* file, int line);
// Null is ignored. A recorded block loses its record and is released. An address that was
// never recorded adds a warning and is NOT released: releasing a block the tracker does not
// know is how a double free corrupts the heap, and a leak is the lesser harm.
void velmora_freeEx(void* ptr, const char* file, int line);
// Records or forgets an object made elsewhere; the object itself is not touched.
void addClassAddrEx(const void* addr, const char* file, int line);
void removeClassAddrEx(const void* addr, const char* file, int line);
// Logs every warning, then every address still recorded (ascending), and empties both.
// A later free of a listed address releases it quietly: owners may go after the report.
void velmora_showMemLeak();

// A tracked copy with two zero bytes behind it; null for a null or empty string.
char* getStringCopy(const char* s);
// 0 for null.
int velmora_strlen(const char* s);

// What a free (or removal) of an address the tracker does not know does besides its
// warning: a double free shows up this way. Nothing in the product; test and fuzz builds
// install a handler that fails there. Null puts back doing nothing; returns the previous.
using VelmoraBadFreeHandler = void (*)(const char* file, int line);
VelmoraBadFreeHandler velmora_setBadFreeHandler(VelmoraBadFreeHandler handler);

// Where blocks come from (std::malloc unless replaced); returns the previous source.
// Lets tests make allocations fail.
using VelmoraHeapAlloc = void* (*)(size_t);
VelmoraHeapAlloc velmora_setHeapAllocator(VelmoraHeapAlloc alloc);

// The calling file's project-relative path without its extension ("Classes/Util/Utils").
// The build maps the source root out of __FILE__; this drops the extension at compile time.
namespace velmora_detail {
template <size_t N>
struct SourcePath {
    char text[N]{};
    consteval SourcePath(const char (&file)[N]) {  // NOLINT(implicit): built from __FILE__
        size_t name = 0;
        for (size_t i = 0; i + 1 < N; ++i)
            if (file[i] == '/') name = i + 1;
        size_t end = N - 1;
        for (size_t i = name; i + 1 < N; ++i)
            if (file[i] == '.') end = i;
        for (size_t i = 0; i < end; ++i) text[i] = file[i];
    }
};
template <SourcePath P>
constexpr const char* sourcePath() { return P.text; }
} // namespace velmora_detail

#define VELMORA_SRC (::velmora_detail::sourcePath<__FILE__>())
#define VELMORA_MALLOC(size) velmora_mallocEx((size), VELMORA_SRC, __LINE__)
#define VELMORA_FREE(ptr) velmora_freeEx((ptr), VELMORA_SRC, __LINE__)
#define VELMORA_ADD_CLASS_ADDR(addr) addClassAddrEx((addr), VELMORA_SRC, __LINE__)
#define VELMORA_REMOVE_CLASS_ADDR(addr) removeClassAddrEx((addr), VELMORA_SRC, __LINE__)
