/*
 * Resolves sound paths and passes playback to a replaceable backend, which is an AudioRecorder
 * unless another is set. The music state kept here decides which calls reach the backend: pausing
 * acts only on playing music, resuming only on paused music, and stopping on either.
 */
#include "eng/AudioEngine.h"

#include "eng/AudioRecorder.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"

namespace eng {

AudioEngine* AudioEngine::getInstance() {
    static AudioEngine* a = [] {
        auto* engine = new AudioEngine;
        Director::addResetHook([engine] { engine->reset(); });
        return engine;
    }();
    return a;
}

AudioEngine::AudioEngine() : backend_(std::make_unique<AudioRecorder>()) {}

std::string AudioEngine::resolve(const std::string& path, const char* what) const {
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    if (full.empty()) log("AudioEngine: %s \"%s\" not found, not played", what, path.c_str());
    return full;
}

// The path is resolved first, so a missing file leaves the current music as it was. Paused music
// counts as current too and is stopped before the new track starts.
void AudioEngine::playBackgroundMusic(const std::string& path, bool loop) {
    std::string full = resolve(path, "music");
    if (full.empty()) return;
    if (state_ != State::Stopped) backend_->stopMusic();
    backend_->playMusic(full, loop);
    state_ = State::Playing;
}

void AudioEngine::stopBackgroundMusic() {
    if (state_ == State::Stopped) return;
    backend_->stopMusic();
    state_ = State::Stopped;
}

void AudioEngine::pauseBackgroundMusic() {
    if (state_ != State::Playing) return;
    backend_->pauseMusic();
    state_ = State::Paused;
}

void AudioEngine::resumeBackgroundMusic() {
    if (state_ != State::Paused) return;
    backend_->resumeMusic();
    state_ = State::Playing;
}

// Returns 0 when the file is not found. Ids count up from 1 after a reset, and a failed call uses
// none.
unsigned AudioEngine::playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) {
    std::string full = resolve(path, "effect");
    if (full.empty()) return 0;
    unsigned id = nextEffectId_++;
    backend_->playEffect(id, full, loop, pitch, pan, gain);
    return id;
}

void AudioEngine::setEffectsVolume(float volume) {
    if (!(volume >= 0.0f)) volume = 0.0f;  // NaN too
    if (volume > 1.0f) volume = 1.0f;
    effectsVolume_ = volume;
    backend_->setEffectsVolume(volume);
}

// Null installs a fresh AudioRecorder, so backend_ is never null. The state returns to Stopped
// because it described the music of the replaced backend.
void AudioEngine::setBackend(std::unique_ptr<AudioBackend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<AudioRecorder>();
    state_ = State::Stopped;
}

AudioRecorder* AudioEngine::getRecorder() { return dynamic_cast<AudioRecorder*>(backend_.get()); }

void AudioEngine::reset() {
    setBackend(nullptr);
    effectsVolume_ = 1.0f;
    nextEffectId_ = 1;
}

} // namespace eng
