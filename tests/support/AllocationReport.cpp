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

} // namespace test_support
