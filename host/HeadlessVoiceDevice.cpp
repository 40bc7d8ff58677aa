/*
 * Imitates a voice recorder and player with plain files and a timer thread. Starts and stops take
 * control_ first and mutex_ second, while the worker takes mutex_ alone, so a stop can wait for
 * the worker without a deadlock. Each playback has its own number, and raising playback_ makes the
 * waiting worker give up without reporting an end.
 */
#include "HeadlessVoiceDevice.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "eng/Log.h"

namespace host {

// The rate is at least 1 because clipLength divides by it.
HeadlessVoiceDevice::HeadlessVoiceDevice(std::function<void()> playbackEnded, uint32_t bytesPerSecond)
    : playbackEnded_(std::move(playbackEnded)), bytesPerSecond_(std::max<uint32_t>(bytesPerSecond, 1)) {}

HeadlessVoiceDevice::~HeadlessVoiceDevice() {
    std::lock_guard<std::mutex> control(control_);
    stopWorker();
}

bool HeadlessVoiceDevice::startRecording(const std::string& path) {
    std::lock_guard<std::mutex> control(control_);
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({"startRecording", path, 0});
    // The clip before is written while recordingPath_ still names it.
    if (recording_) finishRecording();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        eng::log("voice: cannot record into %s", path.c_str());
        return false;
    }
    std::fclose(f);
    recording_ = true;
    recordingPath_ = path;
    recordingStart_ = std::chrono::steady_clock::now();
    return true;
}

void HeadlessVoiceDevice::stopRecording() {
    std::lock_guard<std::mutex> control(control_);
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({"stopRecording", {}, 0});
    if (recording_) finishRecording();
}

void HeadlessVoiceDevice::finishRecording() {
    recording_ = false;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - recordingStart_);
    // For example, 2500 ms at 1600 bytes per second gives 4000 bytes; 120 s or more gives 192000.
    uint64_t ms = std::min<uint64_t>(static_cast<uint64_t>(elapsed.count()), uint64_t{kMaxRecordingSeconds} * 1000);
    std::vector<unsigned char> silence(static_cast<size_t>(ms * bytesPerSecond_ / 1000), 0);
    std::FILE* f = std::fopen(recordingPath_.c_str(), "wb");
    bool ok = f != nullptr;
    if (f) {
        ok = silence.empty() || std::fwrite(silence.data(), 1, silence.size(), f) == silence.size();
        // fclose stands first so that the file is closed even after a short write, and its result
        // counts because it flushes.
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) eng::log("voice: cannot write the recording %s", recordingPath_.c_str());
}

bool HeadlessVoiceDevice::startPlaying(const std::string& path, int volumePercent) {
    std::lock_guard<std::mutex> control(control_);
    // Called before mutex_ is taken: stopWorker locks it too, and the worker it joins may need it
    // to finish.
    stopWorker();
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({"startPlaying", path, volumePercent});
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        eng::log("voice: cannot play %s: %s", path.c_str(), ec.message().c_str());
        return false;
    }
    playing_ = true;
    uint64_t number = ++playback_;
    worker_ = std::thread([this, number, length = clipLength(size)] {
        std::unique_lock<std::mutex> wait(mutex_);
        // True means the number went stale, so no end is reported. The predicate also catches a
        // stop that came before the wait began.
        if (cv_.wait_for(wait, length, [&] { return playback_ != number; })) return;
        playing_ = false;
        // Under the lock, so that a stop that has returned never sees a late report.
        if (playbackEnded_) playbackEnded_();
    });
    return true;
}

void HeadlessVoiceDevice::stopPlaying() {
    std::lock_guard<std::mutex> control(control_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({"stopPlaying", {}, 0});
    }
    stopWorker();
}

// The thread is moved out under the lock but joined outside it. A worker that ended by itself is
// still joinable and is collected here, before worker_ is assigned again.
void HeadlessVoiceDevice::stopWorker() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++playback_;
        playing_ = false;
        worker = std::move(worker_);
    }
    cv_.notify_all();
    if (worker.joinable()) worker.join();
}

std::vector<HeadlessVoiceDevice::Call> HeadlessVoiceDevice::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

bool HeadlessVoiceDevice::isRecording() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recording_;
}

bool HeadlessVoiceDevice::isPlaying() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return playing_;
}

// For example, 4000 bytes at 1600 per second play for 2500 ms.
std::chrono::milliseconds HeadlessVoiceDevice::clipLength(uint64_t bytes) const {
    // Clamped so that a huge file cannot overflow the wait.
    uint64_t ms = std::min<uint64_t>(bytes, uint64_t{1} << 40) * 1000 / bytesPerSecond_;
    return std::chrono::milliseconds(static_cast<int64_t>(ms));
}

}  // namespace host
