#pragma once
// The windowed build's voice device: a clip file is played through SDL2_mixer on a channel
// of its own, and its end is reported from the mixer's channel-finished callback. A clip the
// mixer cannot decode is refused. Recording stays the headless device's (silence of the
// recorded length) until a recorder is needed.
//
// One device at a time: the mixer has one channel-finished callback. The mixer must be open
// (the engine's sound opens it); create() gives null otherwise.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "HeadlessVoiceDevice.h"
#include "VoiceDevice.h"

struct Mix_Chunk;

namespace host {

class SdlVoiceDevice : public VoiceDevice {
public:
    // playbackEnded runs on the mixer's thread when a clip reaches its end; it must not call
    // back into the device.
    static std::unique_ptr<SdlVoiceDevice> create(std::function<void()> playbackEnded);
    ~SdlVoiceDevice() override;
    SdlVoiceDevice(const SdlVoiceDevice&) = delete;
    SdlVoiceDevice& operator=(const SdlVoiceDevice&) = delete;

    bool startRecording(const std::string& path) override;
    void stopRecording() override;
    bool startPlaying(const std::string& path, int volumePercent) override;
    void stopPlaying() override;

    bool isPlaying() const;
    // The mixer channel the clips play on, kept from the engine's effects.
    static constexpr int kChannel = 0;

private:
    explicit SdlVoiceDevice(std::function<void()> playbackEnded);
    static void channelFinished(int channel);
    void halt();  // with control_ held

    const std::function<void()> playbackEnded_;
    HeadlessVoiceDevice recorder_;
    std::mutex control_;  // one start or stop at a time
    std::atomic<bool> active_{false};  // a clip plays whose end is to be reported
    Mix_Chunk* chunk_ = nullptr;
};

}  // namespace host
