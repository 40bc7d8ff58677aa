#pragma once
// What benchmarks of the client's real log output share: stderr sent to a file, once,
// for the rest of the run (the console report goes to stdout).
#include <stdlib.h>
#include <unistd.h>

namespace benchsupport {
inline bool stderrToAFile() {
    static const bool redirected = [] {
        char path[] = "/tmp/velmora-bench-log-XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0) return false;
        unlink(path);
        return dup2(fd, STDERR_FILENO) >= 0;
    }();
    return redirected;
}
}  // namespace benchsupport
