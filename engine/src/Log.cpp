#include "eng/Log.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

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
    // Whether a capture or a sink takes lines: without either, a line goes straight to
    // the output without this state's lock.
    std::atomic<bool> routed{false};
    void reroute() { routed.store(capturing || static_cast<bool>(sink), std::memory_order_release); }
};

LogState& state() {
    static LogState* s = new LogState; // never destroyed: threads may log during exit
    return *s;
}

// Standard error, written in blocks by the logger's own thread rather than a write call
// per line on the caller's.
class StderrBlockSink : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        buffer_.append(msg.payload.data(), msg.payload.size());
        buffer_ += '\n';
        if (buffer_.size() >= kBlock) flush_();
    }
    void flush_() override {
        size_t off = 0;
        while (off < buffer_.size()) {
            ssize_t w = ::write(STDERR_FILENO, buffer_.data() + off, buffer_.size() - off);
            if (w <= 0) break;
            off += static_cast<size_t>(w);
        }
        buffer_.clear();
    }

private:
    static constexpr size_t kBlock = 32 * 1024;
    std::string buffer_;
};

// The default output. Lines are kept in blocks and written by whichever call fills a
// block, by a flush every second and at exit: a write call per line cost more than the
// work most lines describe, and handing each line to a logger thread costs a wake-up per
// line. Every line is kept. After the exit flush, lines go straight to standard error.
struct Output {
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<spdlog::sinks::sink> file;  // the one log file, if any
    std::atomic<bool> closed{false};
    Output() {
        logger = std::make_shared<spdlog::logger>("velmora", std::make_shared<StderrBlockSink>());
        logger->set_pattern("%v");
        logger->set_level(spdlog::level::info);
        logger->flush_on(spdlog::level::err);
        spdlog::register_logger(logger);
        spdlog::flush_every(std::chrono::seconds(1));
        std::atexit([] { output().close(); });
    }
    static Output& output();
    void write(std::string_view line) {
        if (closed.load()) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fputc('\n', stderr);
            return;
        }
        logger->log(coarseNow(), spdlog::source_loc{}, spdlog::level::info, line);
    }
    // The lines carry no time of their own (the pattern is the text alone), so the
    // logger gets the kernel's tick-precise clock rather than a read of the hardware
    // clock per line, which cost more than the rest of a line.
    static spdlog::log_clock::time_point coarseNow() {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME_COARSE, &ts);
        return spdlog::log_clock::time_point(std::chrono::duration_cast<spdlog::log_clock::duration>(
            std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
    }
    void close() {
        if (closed.exchange(true)) return;
        logger->flush();
        spdlog::shutdown();
    }
};
Output& Output::output() {
    static Output* o = new Output;  // never destroyed: threads may log during exit
    return *o;
}

void emit(std::string_view line) {
    LogState& s = state();
    if (s.routed.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.capturing) {
            s.captured.emplace_back(line);
            if (!s.echo) return;
        }
        if (s.sink) {
            s.sink(line);
            return;
        }
    }
    Output::output().write(line);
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

void flushLog() {
    Output::output().logger->flush();
}

bool setLogFile(const std::string& path) {
    Output& out = Output::output();
    std::shared_ptr<spdlog::sinks::sink> file;
    if (!path.empty()) {
        try {
            file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
            file->set_pattern("%v");  // the lines as standard error gets them
        } catch (const spdlog::spdlog_ex& e) {
            log("log file %s cannot be opened: %s", path.c_str(), e.what());
            return false;
        }
    }
    out.logger->flush();  // the lines so far belong to the file they were written under
    auto& sinks = out.logger->sinks();
    if (out.file) std::erase(sinks, out.file);
    out.file = file;
    if (file) sinks.push_back(file);
    return true;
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
    s.reroute();
}

LogCapture::LogCapture(bool echo) {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.capturing = true;
    s.echo = echo;
    s.captured.clear();
    s.assertions = 0;
    s.reroute();
}

LogCapture::~LogCapture() {
    LogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.capturing = false;
    s.captured.clear();
    s.reroute();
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
