/*
 * Plays one music track and many short effects through SDL_mixer. Effects are decoded once into
 * chunks_ and replayed from there, while music_ owns the single loaded track. gains_ remembers
 * each channel's own gain, so that a change of the overall volume can be applied to effects
 * already playing.
 */
#include "eng/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "eng/Log.h"

namespace eng {
namespace {
// Decoded effects are kept for replay; past this many, those not playing are dropped.
constexpr size_t kMaxChunks = 128;
constexpr int kChannels = 16;

bool chunkPlaying(Mix_Chunk* c) {
    // An argument of -1 only asks for the channel count. Mix_GetChunk can still name a chunk that
    // has finished, hence the Mix_Playing test.
    for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == c) return true;
    return false;
}
} // namespace

std::unique_ptr<SdlAudio> SdlAudio::create() {
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        log("SdlAudio: no audio device: %s", Mix_GetError());
        return nullptr;
    }
    Mix_AllocateChannels(kChannels);
    return std::unique_ptr<SdlAudio>(new SdlAudio);
}

SdlAudio::~SdlAudio() {
    // Playback stops before the data it reads is freed, and the device closes last.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    for (auto& [path, c] : chunks_) Mix_FreeChunk(c);
    Mix_CloseAudio();
}

void SdlAudio::playMusic(const std::string& fullPath, bool loop) {
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    // A failed load leaves music_ null, so the old track is silent and later calls have nothing
    // stale to free.
    music_ = Mix_LoadMUS(fullPath.c_str());
    if (!music_) {
        log("SdlAudio: cannot decode music %s: %s", fullPath.c_str(), Mix_GetError());
        return;
    }
    // Here 1 means play once; for Mix_PlayChannel the matching value is 0, the number of repeats.
    if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0) log("SdlAudio: cannot play %s: %s", fullPath.c_str(), Mix_GetError());
}

void SdlAudio::stopMusic() {
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = nullptr;
}

void SdlAudio::pauseMusic() { Mix_PauseMusic(); }
void SdlAudio::resumeMusic() { Mix_ResumeMusic(); }

// SDL_mixer reports paused music as playing, so both states are asked.
bool SdlAudio::isMusicPlaying() const { return music_ && Mix_PlayingMusic() && !Mix_PausedMusic(); }
bool SdlAudio::isMusicPaused() const { return music_ && Mix_PausedMusic(); }

Mix_Chunk* SdlAudio::chunk(const std::string& path) {
    if (auto it = chunks_.find(path); it != chunks_.end()) return it->second;
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    if (!c) {
        log("SdlAudio: cannot decode effect %s: %s", path.c_str(), Mix_GetError());
        return nullptr;
    }
    // The sweep runs before the new chunk is stored; afterwards it would count as idle and be
    // freed before its first play.
    if (chunks_.size() >= kMaxChunks)
        for (auto it = chunks_.begin(); it != chunks_.end();) {
            if (chunkPlaying(it->second)) {
                ++it;
                continue;
            }
            Mix_FreeChunk(it->second);
            it = chunks_.erase(it);
        }
    chunks_.emplace(path, c);
    return c;
}

void SdlAudio::playEffect(unsigned id, const std::string& fullPath, bool loop, float pitch, float pan, float gain) {
    Mix_Chunk* c = chunk(fullPath);
    if (!c) return;
    int ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (ch < 0) return;  // every channel busy: the effect is skipped, as a mixer does
    // A gain that is not finite plays silently, and such a pan below plays centred.
    float g = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f;
    if (size_t(ch) >= gains_.size()) gains_.resize(size_t(ch) + 1, 1.0f);
    gains_[size_t(ch)] = g;
    // Volume belongs to the channel and outlasts the effect, so it is set for each play. Gain 0.5
    // at volume 0.5 gives 32 of 128.
    Mix_Volume(ch, static_cast<int>(std::lround(g * volume_ * MIX_MAX_VOLUME)));
    float p = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    // Panning only lowers the far side: pan -0.5 gives left 255 and right 128.
    auto left = static_cast<uint8_t>(std::lround(255 * std::min(1.0f, 1.0f - p)));
    auto right = static_cast<uint8_t>(std::lround(255 * std::min(1.0f, 1.0f + p)));
    Mix_SetPanning(ch, left, right);
}

void SdlAudio::setEffectsVolume(float volume) {
    volume_ = volume;  // already clamped by the engine
    // Each channel keeps its effect's own gain under the new volume.
    for (size_t ch = 0; ch < gains_.size(); ++ch)
        Mix_Volume(int(ch), static_cast<int>(std::lround(gains_[ch] * volume_ * MIX_MAX_VOLUME)));
}

} // namespace eng
