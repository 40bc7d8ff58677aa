#pragma once
// What plays sound. The AudioEngine keeps the state and checks the files; a backend
// only gets calls with existing files (full paths) and consistent states.
#include <string>

namespace eng {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void playMusic(const std::string& fullPath, bool loop) = 0;
    virtual void stopMusic() = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual void playEffect(unsigned id, const std::string& fullPath, bool loop, float pitch, float pan,
                            float gain) = 0;
    virtual void setEffectsVolume(float volume) = 0;
};

} // namespace eng
