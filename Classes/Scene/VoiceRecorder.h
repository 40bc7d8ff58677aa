#pragma once
// Press-and-hold voice recording, shared by the chat strip and the private-message window.
// A press starts the host recording into a clip file and puts a countdown label in place
// of the panel's input box; a release, a drag off the button or the end of the countdown
// stops it, and the clip file is read back and handed to the panel's sender. Music and
// received-voice playback are paused meanwhile and always resumed.
//
// States: idle -> recording (press, host started) -> finishing (stopped; the strip waits
// a moment for the host to finish the file) -> idle (clip read and handed on). Only a
// recording recorder stops; presses while finishing are ignored, so the input box comes
// back exactly once. A panel leaving the stage abandons a recording: nothing is sent. A
// clip above host::kMaxVoiceClipBytes is not sent.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "eng/Geometry.h"
#include "eng/Ref.h"

namespace eng {
class Node;
}
class QNRichEdit;

class VoiceRecorder {
public:
    static constexpr int kNodeTag = 3333;
    static constexpr int kLabelTag = 1;
    static constexpr int kFinishActionTag = 0x5B0A7A15;
    static constexpr int kStopEvent = 128;
    static constexpr int kMinSeconds = 1, kMaxSeconds = 60;
    static constexpr const char* kCountdownFormat = "录音中,%d秒后自动结束";
    static constexpr const char* kStartFailed = "语音功能启动失败!";

    enum class State { Idle, Recording, Finishing };

    struct Config {
        std::string file;          // in the writable path
        bool pauseBeforeStart;     // the strip pauses playback before it asks the host
        float finishDelay;         // seconds between the stop and reading the clip
        eng::Vec2 labelAnchor, labelPosition;
        int nodeZ;
        // Asked at a press before anything else; false leaves everything as it is.
        std::function<bool()> mayStart;
        // Hands a clip on (non-empty, within the cap, a main role present).
        std::function<void(const std::vector<uint8_t>& clip)> send;
        // Told when recording starts (true) and when the box is back (false).
        std::function<void(bool recording)> showRecording;
    };

    VoiceRecorder(eng::Node* owner, QNRichEdit* input, Config config);
    VoiceRecorder(const VoiceRecorder&) = delete;
    VoiceRecorder& operator=(const VoiceRecorder&) = delete;

    // The button's event: 1 a press; anything else (32 release or drag off, 128 the
    // countdown's end) a stop.
    void onEvent(int event);
    // One step of the countdown, once a second while recording.
    void onRecording();
    // Reads the clip and hands it on; only while finishing.
    void sendRecord();
    // The panel leaves the stage: a recording or finishing clip is dropped unsent.
    void abandon();

    State getState() const { return state_; }
    int getCountdown() const { return countdown_; }
    std::string clipPath() const;

private:
    void scheduleStep(eng::Node* node);
    void restoreInput();
    void finish(bool sendClip);
    static void resumePlayback();

    eng::Node* owner_;  // owns this recorder
    QNRichEdit* input_;
    Config config_;
    State state_ = State::Idle;
    int countdown_ = 0;
    int inputZ_ = 0;
    eng::RefPtr<QNRichEdit> heldInput_;  // while it is out of the panel
};
