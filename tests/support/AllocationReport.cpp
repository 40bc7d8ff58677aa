/*
 * Captures what the tracked allocator reports and compares it line by line with the report of an
 * empty tracker; a difference fails the running test. Bad frees reach one handler at a time,
 * either the failing one or the counting one.
 */
#include "support/AllocationReport.h"

#include "Util/velmora_mem.h"
#include "eng/Log.h"

namespace test_support {

std::vector<std::string> takeAllocationReport() {
    eng::LogCapture capture;
    velmora_showMemLeak();
    return capture.lines();
}

void expectEmptyAllocationReport() {
    std::vector<std::string> lines = takeAllocationReport();
    std::vector<std::string> empty{"-------------mem warn-------------", "-------------mem leak-------------"};
    if (lines == empty) return;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    ADD_FAILURE() << "the test left tracked allocations or warnings:\n" << text;
}

void failOnBadFree(const char* file, int line) {
    ADD_FAILURE() << "a tracked free of an address that is not allocated (freed twice?) at " << (file ? file : "")
                  << ":" << line;
}

namespace {
int g_badFrees = 0;
void countBadFree(const char*, int) { ++g_badFrees; }
} // namespace

// The counter is shared by all instances, so a nested one would restart the outer count.
BadFreesExpected::BadFreesExpected() {
    g_badFrees = 0;
    velmora_setBadFreeHandler(&countBadFree);
}
// Puts back failOnBadFree itself, not whichever handler was set before.
BadFreesExpected::~BadFreesExpected() { velmora_setBadFreeHandler(&failOnBadFree); }
int BadFreesExpected::count() const { return g_badFrees; }

} // namespace test_support
