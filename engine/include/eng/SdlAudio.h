#pragma once
// Music and effects through SDL2_mixer, behind the AudioEngine, which has already found
// the files and keeps the states consistent. Pitch is not supported by the mixer and is
// ignored; pan and gain are applied per effect, times the effects volume.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "eng/AudioBackend.h"

struct _Mix_Music;
struct Mix_Chunk;

namespace eng {

class SdlAudio : public AudioBackend {
public:
    // Null plus a log line when no audio device opens (SDL's audio must be initialised).
    static std::unique_ptr<SdlAudio> create();
    ~SdlAudio() override;

    void playMusic(const std::string& fullPath, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    void playEffect(unsigned id, const std::string& fullPath, bool loop, float pitch, float pan,
                    float gain) override;
    void setEffectsVolume(float volume) override;

    bool isMusicPlaying() const;
    bool isMusicPaused() const;
    size_t cachedEffectCount() const { return chunks_.size(); }

private:
    SdlAudio() = default;
    Mix_Chunk* chunk(const std::string& path);

    _Mix_Music* music_ = nullptr;
    std::unordered_map<std::string, Mix_Chunk*> chunks_;
    std::vector<float> gains_;  // by channel: the gain of the effect it plays, before the volume
    float volume_ = 1;
};

} // namespace eng
