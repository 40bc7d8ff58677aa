/*
 * Keeps one table from address to the text of the place that recorded it, shared by heap blocks
 * and by objects made elsewhere. Allocation and registration both go through recordAddress(), and
 * release and removal through forgetAddress(), whose answer decides whether velmora_freeEx()
 * really frees. The report logs the table and moves its addresses to a second set, so that owners
 * can still free them later.
 */
#include "Util/velmora_mem.h"

#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "eng/Log.h"

namespace {

// Record and warning texts are cut to what fits a 256-byte block with its terminator.
constexpr size_t kTextBlock = 256;

struct Tracker {
    std::map<uintptr_t, std::string> records;  // ordered: the report lists addresses ascending
    // Addresses the report listed and forgot: their owners may still free them afterwards
    // (the report is printed before the application ends), which is no double free.
    std::set<uintptr_t> reported;
    std::vector<std::string> warnings;
    VelmoraHeapAlloc alloc = &std::malloc;
    VelmoraBadFreeHandler badFree = nullptr;
};

Tracker& tracker() {
    static Tracker* t = new Tracker;  // never destroyed: objects may unregister during exit
    return *t;
}

// Declared apart from its definition because GCC does not accept the attribute on a definition; it
// lets the compiler check the arguments against the format.
std::string formatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string formatText(const char* fmt, ...) {
    char buf[kTextBlock];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return {};
    // vsnprintf returns the length the full text would have had, so a result of 300 is cut to the
    // 255 characters that buf really holds.
    return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

const char* orEmpty(const char* s) { return s ? s : ""; }

void recordAddress(uintptr_t key, const char* file, int line) {
    Tracker& t = tracker();
    // A newly recorded address is live again. A mark left from an earlier report would let one
    // extra free of it pass without a warning.
    t.reported.erase(key);
    auto it = t.records.find(key);
    if (it != t.records.end()) {
        // The warning quotes the older place, so it must be built before the record is
        // overwritten. The address keeps a single record, and one free clears it.
        t.warnings.push_back(formatText(
            "the address is in use where another malloc happend at: FILE:%s,LINE:%d; before use at: %s\r\n",
            orEmpty(file), line, it->second.c_str()));
        it->second = formatText("FILE:%s,LINE:%d\r\n", orEmpty(file), line);
        return;
    }
    t.records.emplace(key, formatText("FILE:%s,LINE:%d\r\n", orEmpty(file), line));
}

// True when the address was recorded (and is now forgotten).
bool forgetAddress(uintptr_t key, const char* file, int line) {
    Tracker& t = tracker();
    auto it = t.records.find(key);
    if (it != t.records.end()) {
        t.records.erase(it);
        return true;
    }
    // erase() returns how many entries it removed, so a reported address passes once and a second
    // free of it gets the warning.
    if (t.reported.erase(key)) return true;
    t.warnings.push_back(formatText("freed the address without malloc at: FILE:%s,LINE:%d\r\n", orEmpty(file), line));
    if (t.badFree) t.badFree(file, line);
    return false;
}

} // namespace

VelmoraBadFreeHandler velmora_setBadFreeHandler(VelmoraBadFreeHandler handler) {
    VelmoraBadFreeHandler previous = tracker().badFree;
    tracker().badFree = handler;
    return previous;
}

void* velmora_mallocEx(int size, const char* file, int line) {
    if (size < 1) return nullptr;
    void* block = tracker().alloc(static_cast<size_t>(size));
    if (!block) return nullptr;
    // Callers build on this fill: getStringCopy() and the codec's strings write no terminators of
    // their own.
    std::memset(block, 0, static_cast<size_t>(size));
    recordAddress(reinterpret_cast<uintptr_t>(block), file, line);
    return block;
}

void velmora_freeEx(void* ptr, const char* file, int line) {
    if (!ptr) return;
    if (forgetAddress(reinterpret_cast<uintptr_t>(ptr), file, line)) std::free(ptr);
}

void addClassAddrEx(const void* addr, const char* file, int line) {
    recordAddress(reinterpret_cast<uintptr_t>(addr), file, line);
}

void removeClassAddrEx(const void* addr, const char* file, int line) {
    if (!addr) return;
    forgetAddress(reinterpret_cast<uintptr_t>(addr), file, line);
}

void velmora_showMemLeak() {
    Tracker& t = tracker();
    eng::log("-------------mem warn-------------");
    for (const std::string& w : t.warnings) eng::log("%s", w.c_str());
    t.warnings.clear();
    eng::log("-------------mem leak-------------");
    for (const auto& [addr, text] : t.records) {
        eng::log("%s", text.c_str());
        t.reported.insert(addr);
    }
    // Forgetting the records means that a second report lists only what was recorded after this
    // one.
    t.records.clear();
}

char* getStringCopy(const char* s) {
    if (!s || !*s) return nullptr;
    size_t len = std::strlen(s);
    // Keeps len + 2 within int, the size type of the allocator; "abc" takes 5 bytes.
    if (len > static_cast<size_t>(INT_MAX - 2)) return nullptr;
    // Each copy is recorded under this fixed path and line, so the leak report does not tell which
    // caller asked for it.
    auto* copy = static_cast<char*>(velmora_mallocEx(static_cast<int>(len) + 2, "Classes/Util/Utils", 503));
    if (copy) std::memcpy(copy, s, len);  // the zero fill supplies both terminators
    return copy;
}

int velmora_strlen(const char* s) {
    if (!s) return 0;
    size_t len = std::strlen(s);
    // Lengths beyond int saturate at INT_MAX instead of turning negative.
    return len > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(len);
}

// Blocks are released with std::free whichever source is set, so a replacement must return either
// null or a block that std::free accepts. Passing null restores std::malloc.
VelmoraHeapAlloc velmora_setHeapAllocator(VelmoraHeapAlloc alloc) {
    Tracker& t = tracker();
    VelmoraHeapAlloc previous = t.alloc;
    t.alloc = alloc ? alloc : &std::malloc;
    return previous;
}
