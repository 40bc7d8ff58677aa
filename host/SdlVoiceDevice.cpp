#include "SdlVoiceDevice.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>

#include "eng/Log.h"

namespace host {
namespace {
std::atomic<SdlVoiceDevice*> g_device{nullptr};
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
    if (Mix_AllocateChannels(-1) <= kChannel) Mix_AllocateChannels(kChannel + 1);
    Mix_ReserveChannels(kChannel + 1);
    std::unique_ptr<SdlVoiceDevice> device(new SdlVoiceDevice(std::move(playbackEnded)));
    g_device = device.get();
    Mix_ChannelFinished(&SdlVoiceDevice::channelFinished);
    return device;
}

SdlVoiceDevice::SdlVoiceDevice(std::function<void()> playbackEnded)
    : playbackEnded_(std::move(playbackEnded)), recorder_(nullptr) {}

SdlVoiceDevice::~SdlVoiceDevice() {
    {
        std::lock_guard<std::mutex> control(control_);
        halt();
    }
    Mix_ChannelFinished(nullptr);
    Mix_ReserveChannels(0);
    g_device = nullptr;
}

bool SdlVoiceDevice::startRecording(const std::string& path) { return recorder_.startRecording(path); }

void SdlVoiceDevice::stopRecording() { recorder_.stopRecording(); }

bool SdlVoiceDevice::startPlaying(const std::string& path, int volumePercent) {
    std::lock_guard<std::mutex> control(control_);
    halt();
    chunk_ = Mix_LoadWAV(path.c_str());
    if (!chunk_) {
        eng::log("voice: cannot decode %s: %s", path.c_str(), Mix_GetError());
        return false;
    }
    int volume = std::clamp(volumePercent, 0, 100) * MIX_MAX_VOLUME / 100;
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
    if (chunk_) Mix_FreeChunk(chunk_);
    chunk_ = nullptr;
}

void SdlVoiceDevice::channelFinished(int channel) {
    SdlVoiceDevice* device = g_device.load();
    if (channel != kChannel || !device) return;
    if (device->active_.exchange(false) && device->playbackEnded_) device->playbackEnded_();
}

}  // namespace host
