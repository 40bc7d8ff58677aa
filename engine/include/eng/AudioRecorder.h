#pragma once
// The headless audio backend: plays nothing and remembers everything it was asked.
#include <string>
#include <vector>

#include "eng/AudioBackend.h"

namespace eng {

class AudioRecorder : public AudioBackend {
public:
    enum class MusicState { Stopped, Playing, Paused };
    struct Effect {
        unsigned id;
        std::string path;  // full path
        bool loop;
        float pitch, pan, gain;
    };

    void playMusic(const std::string& fullPath, bool loop) override;
    void stopMusic() override { musicState = MusicState::Stopped; }
    void pauseMusic() override { musicState = MusicState::Paused; }
    void resumeMusic() override { musicState = MusicState::Playing; }
    void playEffect(unsigned id, const std::string& fullPath, bool loop, float pitch, float pan,
                    float gain) override;
    void setEffectsVolume(float volume) override { effectsVolumeHistory.push_back(volume); }

    std::string musicPath;  // the last music played
    bool musicLoop = false;
    MusicState musicState = MusicState::Stopped;
    std::vector<std::string> musicPlayed;  // every music started, in order
    std::vector<Effect> effects;
    std::vector<float> effectsVolumeHistory;
};

} // namespace eng
