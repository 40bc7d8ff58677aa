#pragma once
// Background music and sound effects.
//
// Files are found through the resource search paths; a file that cannot be found is
// logged and the call is skipped (the music goes on as it was, an effect gets id 0).
// Music: play replaces what plays; pause acts only on playing music, resume only on
// paused music. Music that does not loop still counts as playing until stopped: no
// backend reports its end. Effect ids start at 1 and are never reused in a run.
// The effects volume is clamped to [0, 1].
#include <memory>
#include <string>

#include "eng/AudioBackend.h"

namespace eng {

class AudioRecorder;

class AudioEngine {
public:
    static AudioEngine* getInstance();

    void playBackgroundMusic(const std::string& path, bool loop = false);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    bool isBackgroundMusicPlaying() const { return state_ == State::Playing; }

    // Returns the effect's id, or 0 when the file is not found.
    unsigned playEffect(const std::string& path, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                        float gain = 1.0f);
    float getEffectsVolume() const { return effectsVolume_; }
    void setEffectsVolume(float volume);

    // Null puts back the headless recorder (as does the engine reset).
    void setBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend& getBackend() { return *backend_; }
    // The recorder when it is the backend, else null.
    AudioRecorder* getRecorder();

    void reset();

private:
    enum class State { Stopped, Playing, Paused };
    AudioEngine();
    std::string resolve(const std::string& path, const char* what) const;

    std::unique_ptr<AudioBackend> backend_;
    State state_ = State::Stopped;
    float effectsVolume_ = 1.0f;
    unsigned nextEffectId_ = 1;
};

} // namespace eng
