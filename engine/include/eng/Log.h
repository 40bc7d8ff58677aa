#pragma once
// The engine log: printf-style lines without levels, safe from any thread.
// Server-supplied text must only ever be an argument, never the format.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Non-fatal assertion: logs "assertion failed: %s" and lets execution go on.
void softAssert(bool cond, const char* what);

// Where finished lines go. The default writes to stderr in blocks (lines reach it within
// a second, and at exit); a file can be added beside it. A sink is called
// with the log's lock held, so it must not log itself.
using LogSink = std::function<void(std::string_view line)>;
void setLogSink(LogSink sink);
// Also writes the default output's lines to this file (appended), in place of the file
// set before; "" stops writing to a file. False, with a log line, when it cannot be
// opened (the file set before stays). At start-up, before other threads log.
bool setLogFile(const std::string& path);
// Writes out every line the default output holds.
void flushLog();

// Captures every line (and counts assertions) while alive; lines go to the sink
// again when it is destroyed. One at a time: captures do not nest. Thread-safe.
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;
    size_t count(std::string_view fragment) const;
    int assertions() const;
    void clear();
};

} // namespace eng

#define ENG_ASSERT(cond, what) ::eng::softAssert(static_cast<bool>(cond), (what))
