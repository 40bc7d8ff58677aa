/*
 * Answers the game's host requests on the desktop: device settings, paths and directories, and
 * voice recording and playback. Settings come from an environment variable first, then from a
 * key=value file in the writable path, which is read again on each lookup. Voice calls go to a
 * replaceable device under one mutex, and a director reset puts a new headless device in its
 * place.
 */
#include "DesktopHost.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "HeadlessVoiceDevice.h"
#include "Util/JniUtil.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"

namespace host {
namespace {

std::unique_ptr<VoiceDevice> headlessDevice() {
    // The end of a playback reaches the game the way the Java host's would.
    return std::make_unique<HeadlessVoiceDevice>([] { Java_com_tessil_velmora_Utils_deleteRecord(nullptr, nullptr); });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The unsigned type matters: bytes from 0x80 up, as in UTF-8 text, pass, while a signed char would
// make them negative and refuse them as below 0x20. An empty string passes.
bool printable(std::string_view s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

DesktopHost* DesktopHost::getInstance() {
    // The static initialiser runs once, so the reset hook is added once. The instance is never
    // deleted, which keeps the pointer held by the hook valid.
    static DesktopHost* instance = [] {
        auto* h = new DesktopHost;
        eng::Director::addResetHook([h] { h->reset(); });
        return h;
    }();
    return instance;
}

DesktopHost::DesktopHost() : voice_(headlessDevice()) {}

// The values are device identifiers: lines are reported by number, never by content.
std::string DesktopHost::setting(const char* env, const char* key) const {
    // A variable that is set but empty still wins and returns an empty string without reading the
    // file; a rejected one falls through to the file.
    if (const char* v = std::getenv(env)) {
        std::string_view value(v);
        if (value.size() <= kMaxSettingLength && printable(value)) return std::string(value);
        eng::log("DesktopHost: %s is too long or not printable, ignored", env);
    }
    std::string file = eng::FileUtils::getInstance()->getWritablePath() + kSettingsFile;
    std::ifstream in(file);
    if (!in) return {};
    std::string line;
    std::string found;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string_view l = trim(line);
        if (l.empty() || l.front() == '#') continue;
        // Splits at the first '=', so "imei = 12=3" gives the key "imei" and the value "12=3".
        size_t eq = l.find('=');
        if (eq == std::string_view::npos) {
            eng::log("DesktopHost: %s line %d has no '=', ignored", file.c_str(), number);
            continue;
        }
        if (trim(l.substr(0, eq)) != key) continue;
        std::string_view value = trim(l.substr(eq + 1));
        if (value.size() > kMaxSettingLength || !printable(value)) {
            eng::log("DesktopHost: %s line %d is too long or not printable, ignored", file.c_str(), number);
            continue;
        }
        // Copies the text, because value is a view into line, which the next getline overwrites. A
        // rejected later line keeps the earlier value, but an empty one clears it.
        found = value;  // the last line of a key wins
    }
    return found;
}

std::string DesktopHost::getImei() const { return setting("VELMORA_IMEI", "imei"); }

std::string DesktopHost::getImsi() const { return setting("VELMORA_IMSI", "imsi"); }

std::string DesktopHost::getSDPath() const { return eng::FileUtils::getInstance()->getWritablePath(); }

std::string DesktopHost::getApkPath() const {
    std::string path = setting("VELMORA_APK_PATH", "apk_path");
    return path.empty() ? eng::FileUtils::getInstance()->getWritablePath() + "velmora.apk" : path;
}

void DesktopHost::createDirectory(const std::string& path) const {
    if (path.empty()) return;
    std::error_code ec;
    // With the error_code overload a failure is logged, not thrown; a directory that already
    // exists is no error.
    std::filesystem::create_directories(path, ec);
    if (ec) eng::log("DesktopHost: cannot create directory %s: %s", path.c_str(), ec.message().c_str());
}

bool DesktopHost::setupApk(const std::string& path) const {
    eng::log("DesktopHost: application packages are not installed on the desktop, %s left alone", path.c_str());
    return false;
}

bool DesktopHost::startRecording(const std::string& path) {
    // Held during the device call, so that setVoiceDevice cannot swap the device out and destroy
    // it midway.
    std::lock_guard<std::mutex> lock(mutex_);
    return voice_->startRecording(path);
}

void DesktopHost::stopRecording() {
    std::lock_guard<std::mutex> lock(mutex_);
    voice_->stopRecording();
}

bool DesktopHost::startPlayingRecord(const std::string& path, int volumePercent) {
    std::lock_guard<std::mutex> lock(mutex_);
    return voice_->startPlaying(path, volumePercent);
}

void DesktopHost::stopPlayingRecord() {
    std::lock_guard<std::mutex> lock(mutex_);
    voice_->stopPlaying();
}

void DesktopHost::setVoiceDevice(std::unique_ptr<VoiceDevice> device) {
    std::unique_ptr<VoiceDevice> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Null selects a headless device, so voice_ is never null and the calls above need no
        // check.
        old = std::exchange(voice_, device ? std::move(device) : headlessDevice());
    }
    // Destroyed outside the lock: it may join its playback thread.
}

void DesktopHost::reset() { setVoiceDevice(nullptr); }

}  // namespace host
