#include "eng/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace eng {
namespace {

// Lines are cut after this many bytes; the largest lines the game writes are whole frames
// dumped as text, well under it.
constexpr size_t kMaxLine = 16 * 1024;

struct LogState {
    std::mutex mutex;
    LogSink sink;
    // Capture state: one capture at a time; a second one starts over, and the end of
    // either ends capturing.
    bool capturing = false;
    bool echo = false;
    std::vector<std::string> captured;
    int assertions = 0;
};

LogState& state() {
    static LogState* s = new LogState; // never destroyed: threads may log during exit
    return *s;
}

void emit(std::string_view line) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.capturing) {
        s.captured.emplace_back(line);
        if (!s.echo) return;
    }
    if (s.sink) {
        s.sink(line);
    } else {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
}

} // namespace

void log(const char* fmt, ...) {
    char buf[kMaxLine + 1];  // the longest whole line and its terminator
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    size_t len = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) --len;
    emit(std::string_view(buf, len));
}

void softAssert(bool cond, const char* what) {
    if (cond) return;
    {
        LogState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.assertions;
    }
    log("assertion failed: %s", what ? what : "");
}

void setLogSink(LogSink sink) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink = std::move(sink);
}

LogCapture::LogCapture(bool echo) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.capturing = true;
    s.echo = echo;
    s.captured.clear();
    s.assertions = 0;
}

LogCapture::~LogCapture() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.capturing = false;
    s.captured.clear();
}

std::vector<std::string> LogCapture::lines() const {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.captured;
}

bool LogCapture::contains(std::string_view fragment) const { return count(fragment) > 0; }

size_t LogCapture::count(std::string_view fragment) const {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    size_t n = 0;
    for (const auto& l : s.captured)
        if (l.find(fragment) != std::string::npos) ++n;
    return n;
}

int LogCapture::assertions() const {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.assertions;
}

void LogCapture::clear() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.captured.clear();
    s.assertions = 0;
}

} // namespace eng
