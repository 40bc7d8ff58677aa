#pragma once
// The windowed build's voice device: a clip file is played through SDL2_mixer on a channel
// of its own, and its end is reported from the mixer's channel-finished callback. A clip the
// mixer cannot decode is refused. Recording takes the default capture device at 8 kHz, mono,
// 16-bit, and the stop writes the samples as a WAV clip; a clip, header included, stops
// growing at kMaxVoiceClipBytes (about 31 s at this format).
//
// One device at a time: the mixer has one channel-finished callback. The mixer must be open
// (the engine's sound opens it); create() gives null otherwise.
#include <SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

    // Truncates the clip file and opens the default capture device; false, with a log line,
    // when the file cannot be written or no capture device opens. A start while recording
    // finishes the clip before.
    bool startRecording(const std::string& path) override;
    // Writes the clip; a clip that cannot be written whole is removed, and a stop before
    // the first samples leaves the file empty. Nothing when not recording. A device destroyed while recording writes nothing.
    void stopRecording() override;
    bool startPlaying(const std::string& path, int volumePercent) override;
    void stopPlaying() override;

    bool isPlaying() const;
    // The mixer channel the clips play on, kept from the engine's effects.
    static constexpr int kChannel = 0;

    // The recorded format.
    static constexpr int kSampleRate = 8000;
    static constexpr int kChannels = 1;
    static constexpr int kBitsPerSample = 16;
    static constexpr uint32_t kWavHeaderBytes = 44;

private:
    explicit SdlVoiceDevice(std::function<void()> playbackEnded);
    static void channelFinished(int channel);
    static void captured(void* device, Uint8* stream, int length);  // on SDL's audio thread
    void halt();  // with control_ held
    // Closes the capture device; its samples are written to the clip when keep is set.
    void closeCapture(bool keep);  // with control_ held

    const std::function<void()> playbackEnded_;
    std::mutex control_;  // one start or stop at a time
    std::atomic<bool> active_{false};  // a clip plays whose end is to be reported
    Mix_Chunk* chunk_ = nullptr;

    SDL_AudioDeviceID capture_ = 0;  // open while recording
    std::string recordingPath_;
    std::mutex samplesMutex_;  // samples_, shared with the capture callback
    std::vector<uint8_t> samples_;
};

}  // namespace host
