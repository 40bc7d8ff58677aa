#pragma once
// The host's side of the bridge on the Linux desktop, where no Java application
// hosts the library (JniUtil comes here when the process has no Java VM).
//
// Settings, each from its environment variable first, else from the key of the
// settings file "host.conf" in the writable path (lines "key=value", '#' comments):
//   device IMEI     VELMORA_IMEI      imei      default "" (a desktop has none)
//   subscriber IMSI VELMORA_IMSI      imsi      default "" (a desktop has no SIM)
//   package path    VELMORA_APK_PATH  apk_path  default <writable path>velmora.apk
// The storage path is the writable path (eng::FileUtils, VELMORA_DATA_DIR), so that
// updates unpack where the resources are searched. No real hardware id is ever read.
#include <memory>
#include <mutex>
#include <string>

#include "VoiceDevice.h"

namespace host {

class DesktopHost {
public:
    static DesktopHost* getInstance();

    static constexpr const char* kSettingsFile = "host.conf";
    static constexpr size_t kMaxSettingLength = 1024;

    std::string getImei() const;
    std::string getImsi() const;
    std::string getSDPath() const;
    std::string getApkPath() const;
    // Creates the directory and its parents; a failure is logged.
    void createDirectory(const std::string& path) const;
    // The desktop never installs an application package: refused with a log line.
    bool setupApk(const std::string& path) const;  // false: the desktop installs nothing

    bool startRecording(const std::string& path);
    void stopRecording();
    bool startPlayingRecord(const std::string& path, int volumePercent);
    void stopPlayingRecord();

    // The device voice calls go to; the headless one unless another is plugged in.
    void setVoiceDevice(std::unique_ptr<VoiceDevice> device);
    // Back to a fresh headless device (an engine reset does this).
    void reset();

private:
    DesktopHost();
    std::string setting(const char* env, const char* key) const;

    std::mutex mutex_;
    std::unique_ptr<VoiceDevice> voice_;
};

}  // namespace host
