#pragma once
// A voice device without sound: it writes recordings as silence of the recorded
// length, "plays" a clip for as long as its size lasts at a fixed byte rate, and
// keeps a record of every call for tests.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VoiceDevice.h"

namespace host {

class HeadlessVoiceDevice : public VoiceDevice {
public:
    // A voice clip at 12.2 kbit/s, as the host's recorder makes them.
    static constexpr uint32_t kBytesPerSecond = 1600;
    // The longest recording written.
    static constexpr uint32_t kMaxRecordingSeconds = 120;

    // playbackEnded runs on the device's own thread when a playback reaches its end;
    // it must not call back into the device.
    explicit HeadlessVoiceDevice(std::function<void()> playbackEnded, uint32_t bytesPerSecond = kBytesPerSecond);
    ~HeadlessVoiceDevice() override;
    HeadlessVoiceDevice(const HeadlessVoiceDevice&) = delete;
    HeadlessVoiceDevice& operator=(const HeadlessVoiceDevice&) = delete;

    bool startRecording(const std::string& path) override;
    void stopRecording() override;
    bool startPlaying(const std::string& path, int volumePercent) override;
    void stopPlaying() override;

    struct Call {
        std::string what;  // "startRecording", "stopRecording", "startPlaying", "stopPlaying"
        std::string path;
        int volumePercent = 0;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls() const;
    bool isRecording() const;
    bool isPlaying() const;

    // How long a clip file plays: its size at the device's byte rate.
    std::chrono::milliseconds clipLength(uint64_t bytes) const;

private:
    void finishRecording();  // with mutex_ held
    void stopWorker();       // with control_ held

    const std::function<void()> playbackEnded_;
    const uint32_t bytesPerSecond_;
    std::mutex control_;  // one start or stop at a time
    mutable std::mutex mutex_;  // the state below, shared with the worker
    std::condition_variable cv_;
    std::vector<Call> calls_;
    std::string recordingPath_;
    bool recording_ = false;
    std::chrono::steady_clock::time_point recordingStart_;
    bool playing_ = false;
    uint64_t playback_ = 0;  // counts playbacks; a worker whose number is stale stops
    std::thread worker_;
};

}  // namespace host
