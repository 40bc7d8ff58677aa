/*
 * Stores what it is asked to play instead of making sound: the current music, the list of music
 * started and each effect with its parameters.
 */
#include "eng/AudioRecorder.h"

namespace eng {

void AudioRecorder::playMusic(const std::string& fullPath, bool loop) {
    musicPath = fullPath;
    musicLoop = loop;
    musicState = MusicState::Playing;
    musicPlayed.push_back(fullPath);
}

void AudioRecorder::playEffect(unsigned id, const std::string& fullPath, bool loop, float pitch, float pan,
                               float gain) {
    effects.push_back({id, fullPath, loop, pitch, pan, gain});
}

} // namespace eng
