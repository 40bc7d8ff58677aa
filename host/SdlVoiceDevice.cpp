/*
 * Plays clips on a reserved mixer channel and records microphone samples into memory, which become
 * a WAV file when the capture closes. Starts and stops are serialized by control_, but two
 * callbacks run beside them: the mixer's reaches the device through g_device and reads active_,
 * and the capture's appends to samples_ under samplesMutex_. Whoever switches active_ off first
 * decides whether a clip's end is reported.
 */
#include "SdlVoiceDevice.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "eng/Log.h"

namespace host {
namespace {
// The mixer's callback carries no user pointer, so the device is found here. It is set before the
// callback is registered and cleared after it is removed.
std::atomic<SdlVoiceDevice*> g_device{nullptr};

// Rounded down to an even number so that the limit falls between 16-bit samples.
constexpr uint32_t kMaxSampleBytes = (kMaxVoiceClipBytes - SdlVoiceDevice::kWavHeaderBytes) & ~1u;
constexpr uint16_t kBlockAlign = SdlVoiceDevice::kChannels * SdlVoiceDevice::kBitsPerSample / 8;

// Appends the low byte first: 8000 (0x1F40) in 4 bytes becomes 40 1F 00 00.
void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A canonical PCM WAV header for sampleBytes of samples.
std::vector<uint8_t> wavHeader(uint32_t sampleBytes) {
    std::vector<uint8_t> h;
    h.reserve(SdlVoiceDevice::kWavHeaderBytes);
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the first 8 bytes: one second, 16000 bytes of samples, gives 16036.
    putLe(h, SdlVoiceDevice::kWavHeaderBytes - 8 + sampleBytes, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(h, 16, 4);  // the format block's size
    putLe(h, 1, 2);   // PCM
    putLe(h, SdlVoiceDevice::kChannels, 2);
    putLe(h, SdlVoiceDevice::kSampleRate, 4);
    putLe(h, SdlVoiceDevice::kSampleRate * kBlockAlign, 4);
    putLe(h, kBlockAlign, 2);
    putLe(h, SdlVoiceDevice::kBitsPerSample, 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    putLe(h, sampleBytes, 4);
    return h;
}

// The cast to 32 bits loses nothing, since the capture stops adding at kMaxSampleBytes. The file
// is closed whether or not the writes succeeded.
bool writeWav(const std::string& path, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> header = wavHeader(static_cast<uint32_t>(samples.size()));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    ok = ok && std::fwrite(samples.data(), 1, samples.size(), f) == samples.size();
    return std::fclose(f) == 0 && ok;
}
} // namespace

std::unique_ptr<SdlVoiceDevice> SdlVoiceDevice::create(std::function<void()> playbackEnded) {
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&frequency, &format, &channels) == 0) {
        eng::log("voice: no audio device open, voice clips not played");
        return nullptr;
    }
    if (g_device.load()) {
        eng::log("voice: a voice device exists already");
        return nullptr;
    }
    // An argument of -1 only asks for the channel count. Channels are added when kChannel does not
    // exist yet, and the reservation then keeps it out of the mixer's choice of a free channel.
    if (Mix_AllocateChannels(-1) <= kChannel) Mix_AllocateChannels(kChannel + 1);
    Mix_ReserveChannels(kChannel + 1);
    std::unique_ptr<SdlVoiceDevice> device(new SdlVoiceDevice(std::move(playbackEnded)));
    g_device = device.get();
    Mix_ChannelFinished(&SdlVoiceDevice::channelFinished);
    return device;
}

SdlVoiceDevice::SdlVoiceDevice(std::function<void()> playbackEnded) : playbackEnded_(std::move(playbackEnded)) {}

// Playback is halted before the callback is removed, and g_device is cleared last, so a callback
// already running still finds the device.
SdlVoiceDevice::~SdlVoiceDevice() {
    {
        std::lock_guard<std::mutex> control(control_);
        closeCapture(false);
        halt();
    }
    Mix_ChannelFinished(nullptr);
    Mix_ReserveChannels(0);
    g_device = nullptr;
}

bool SdlVoiceDevice::startRecording(const std::string& path) {
    std::lock_guard<std::mutex> control(control_);
    // The previous clip is finished before the new file is truncated; with the same path for both,
    // the old samples would otherwise land in the new clip's file.
    closeCapture(true);
    // A clip left from before must not be taken for this one, even when the start fails.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fclose(f) != 0) {
        eng::log("voice: cannot record into %s", path.c_str());
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(samplesMutex_);
        samples_.clear();
        samples_.reserve(kMaxSampleBytes);  // the audio thread never allocates
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16LSB;  // as WAV stores it
    want.channels = kChannels;
    want.samples = 256;  // 32 ms
    want.callback = &SdlVoiceDevice::captured;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts whatever the device gives to this format.
    capture_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (capture_ == 0) {
        eng::log("voice: no capture device: %s", SDL_GetError());
        return false;
    }
    recordingPath_ = path;
    // SDL opens the device paused, so samples arrive only from here on.
    SDL_PauseAudioDevice(capture_, 0);
    return true;
}

void SdlVoiceDevice::stopRecording() {
    std::lock_guard<std::mutex> control(control_);
    closeCapture(true);
}

void SdlVoiceDevice::closeCapture(bool keep) {
    if (capture_ == 0) return;
    // Returns once the audio thread is gone: no callback runs after it.
    SDL_CloseAudioDevice(capture_);
    capture_ = 0;
    std::vector<uint8_t> samples;
    {
        std::lock_guard<std::mutex> lock(samplesMutex_);
        samples.swap(samples_);
    }
    // A stop before the first samples leaves the file empty, which the chat does not send.
    if (!keep || samples.empty()) return;
    if (!writeWav(recordingPath_, samples)) {
        eng::log("voice: cannot write the recording %s", recordingPath_.c_str());
        std::error_code ec;
        std::filesystem::remove(recordingPath_, ec);  // a cut clip is not sent
    }
}

// Adds whole 16-bit samples until kMaxSampleBytes is reached; what comes later is dropped while
// the device stays open until the stop. A usual block of 256 samples is 512 bytes.
void SdlVoiceDevice::captured(void* device, Uint8* stream, int length) {
    auto* self = static_cast<SdlVoiceDevice*>(device);
    std::lock_guard<std::mutex> lock(self->samplesMutex_);
    size_t room = kMaxSampleBytes - std::min<size_t>(self->samples_.size(), kMaxSampleBytes);
    size_t take = std::min(room, static_cast<size_t>(std::max(length, 0))) & ~size_t{1};
    self->samples_.insert(self->samples_.end(), stream, stream + take);
}

bool SdlVoiceDevice::startPlaying(const std::string& path, int volumePercent) {
    std::lock_guard<std::mutex> control(control_);
    // The clip before ends here, even if the new one then fails to load.
    halt();
    chunk_ = Mix_LoadWAV(path.c_str());
    if (!chunk_) {
        eng::log("voice: cannot decode %s: %s", path.c_str(), Mix_GetError());
        return false;
    }
    // With the mixer's maximum of 128, 50 percent gives 64, and 150 is clamped to 100 and gives
    // 128.
    int volume = std::clamp(volumePercent, 0, 100) * MIX_MAX_VOLUME / 100;
    // Set before the play call, because a very short clip could end on the mixer's thread before
    // that call returns.
    active_ = true;
    if (Mix_PlayChannel(kChannel, chunk_, 0) != kChannel) {
        active_ = false;
        eng::log("voice: cannot play %s: %s", path.c_str(), Mix_GetError());
        Mix_FreeChunk(chunk_);
        chunk_ = nullptr;
        return false;
    }
    Mix_Volume(kChannel, volume);
    return true;
}

void SdlVoiceDevice::stopPlaying() {
    std::lock_guard<std::mutex> control(control_);
    halt();
}

bool SdlVoiceDevice::isPlaying() const { return active_.load(); }

// A stopped or replaced clip is not reported: active_ goes first, and the halt waits for a
// callback that is running (the mixer holds its lock around the callback).
void SdlVoiceDevice::halt() {
    active_ = false;
    Mix_HaltChannel(kChannel);
    // Freed only after the halt, since the mixer reads the samples while the channel plays.
    if (chunk_) Mix_FreeChunk(chunk_);
    chunk_ = nullptr;
}

// The exchange lets one clip report its end at most once. The chunk is not freed here but at the
// next start, stop or destruction, through halt().
void SdlVoiceDevice::channelFinished(int channel) {
    SdlVoiceDevice* device = g_device.load();
    if (channel != kChannel || !device) return;
    if (device->active_.exchange(false) && device->playbackEnded_) device->playbackEnded_();
}

}  // namespace host
