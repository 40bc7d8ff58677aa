#pragma once
// Where the desktop host records and plays voice clips. The windowed build plugs the
// engine's audio in here; the headless build uses HeadlessVoiceDevice.
//
// Calls come from any thread. A playback that runs to its end reports it through the
// handler the device was made with, from a thread of the device; a playback that is
// stopped or replaced by another does not.
#include <cstdint>
#include <string>

namespace host {

// The largest voice clip, in file bytes: the chat sends none above it (peers reassemble
// voice in frames of 512,000 bytes), and a recording device stops growing a clip there,
// so that what was said up to the cap can always be sent.
constexpr uint32_t kMaxVoiceClipBytes = 500000;

class VoiceDevice {
public:
    virtual ~VoiceDevice() = default;

    // Records into the clip file at path (replacing it); false when it cannot start.
    virtual bool startRecording(const std::string& path) = 0;
    virtual void stopRecording() = 0;
    // Plays the clip file at path at the volume in percent; false when it cannot start.
    virtual bool startPlaying(const std::string& path, int volumePercent) = 0;
    virtual void stopPlaying() = 0;
};

}  // namespace host
