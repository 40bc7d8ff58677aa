#pragma once
// A host voice device for tests: starting answers as told, stopping writes the scripted
// clip bytes into the file being recorded (nothing when told not to), and every call lands
// in a log: recording in `calls` ("start <path>", "stop"), playback in `playback` ("play
// <path>", "stop playing").
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DesktopHost.h"
#include "VoiceDevice.h"

namespace support {

class ScriptedVoiceDevice : public host::VoiceDevice {
public:
    struct Script {
        bool startResult = true;
        bool writeAtStop = true;
        std::string clip = "clip";
        std::vector<std::string> calls;
        std::vector<std::string> playback;
    };
    explicit ScriptedVoiceDevice(Script* script) : script_(script) {}

    // Plugs a device playing this script into the desktop host.
    static void install(Script* script) {
        host::DesktopHost::getInstance()->setVoiceDevice(std::make_unique<ScriptedVoiceDevice>(script));
    }

    bool startRecording(const std::string& path) override {
        script_->calls.push_back("start " + path);
        if (script_->startResult) path_ = path;
        return script_->startResult;
    }
    void stopRecording() override {
        script_->calls.push_back("stop");
        if (path_.empty() || !script_->writeAtStop) return;
        std::ofstream(path_, std::ios::binary) << script_->clip;
        path_.clear();
    }
    bool startPlaying(const std::string& path, int) override {
        script_->playback.push_back("play " + path);
        return false;
    }
    void stopPlaying() override { script_->playback.push_back("stop playing"); }

private:
    Script* script_;
    std::string path_;
};

}  // namespace support
