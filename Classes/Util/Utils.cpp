/*
 * Ties the game's subsystems together at the points where a session starts, ends or returns to the
 * login scene, and holds helpers for sound, keyboard focus, time, messages and archives. Setup and
 * teardown go through small local wrappers around the stores and the network. The sound and
 * keyboard helpers keep their state in static members without a lock, so their calls must not
 * overlap between threads. Unpacking stands apart: it checks each entry to be extracted before
 * touching the disk, and stops at the first error.
 */
#include "Util/Utils.h"

#include <minizip/unzip.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>
#include <vector>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Net/velmora_battleHandlers.h"
#include "Net/NetManager.h"
#include "Net/velmora_chat.h"
#include "Net/velmora_login.h"
#include "Net/velmora_protocal.h"
#include "Net/velmora_shop.h"
#include "Scene/BattleLayer.h"
#include "Scene/GameScene.h"
#include "Scene/MainSceneLayer.h"
#include "Scene/PackageLayer.h"
#include "SecretServiceStore.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_Node.h"
#include "Tlv/Tlv_toast.h"
#include "Util/JniUtil.h"
#include "Util/ResourceName.h"
#include "Util/Utf8.h"
#include "eng/AudioEngine.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/IMEDispatcher.h"
#include "eng/Log.h"
#include "eng/ProtectedStore.h"
#include "eng/Scene.h"
#include "eng/TextField.h"

namespace {

// The connection, the protocol tables, the chat and shop stores, the script send buffer, the
// audio engine and the host's voice player are reached through these calls.
void protocolTablesInit() { velmora_protocal_init(); }
void protocolTablesDeinit() { velmora_protocal_deinit(); }
void chatStoreInit() { velmora_chat_init(); }
// The shop's tabs and page go with the chat history: they belong to the session that ends.
void chatStoreDeinit() {
    velmora_chat_deinit();
    freeShopList();
    freeShopData();
}
void shopStoreInit() { velmora_store_init(); }
void scriptSendBufferInit() { init_svrctrl(); }
void statusNodeTreeRelease() { velmora_setRootNode(nullptr); }
void closeConnection() { NetManager::g_close(); }
void sendLeaveGame(int roleId) { velmora_send_leaveGame(roleId); }

} // namespace

void Utils::initGameGlobalValues() {
    protocolTablesInit();
    chatStoreInit();
    shopStoreInit();
    scriptSendBufferInit();
}

// Installs the protected store's backend and wires what happens when a voice clip ends. The steps
// capture nothing, so they stay valid however long the bridge keeps them.
void Utils::initPlatformServices() {
    eng::ProtectedStore::getInstance()->setBackend(std::make_unique<host::SecretServiceStore>());
    JniUtil::PlaybackEndSteps steps;
    steps.clearPlayingFlag = [] { isPlayingSpeech = false; };
    steps.resumeMusic = [] { Utils::resumeMusic(); };
    steps.markSpeechDone = [] {
        // The scene is looked up when the step runs, not when it is wired, since it may have been
        // replaced or closed while the clip played.
        if (GameScene::curGameScene) GameScene::curGameScene->speechDone = true;
    };
    JniUtil::setPlaybackEndSteps(std::move(steps));
}

// Tears down the session's data, but leaves stopping the voice to the caller, as returnLogin does.
void Utils::unInitGameGlobalValues() {
    protocolTablesDeinit();
    chatStoreDeinit();
    PackageLayer::freePackageGrids();
    velmora_freePendingPkRound();
    BattleLayer::freeAutoAction();
    if (VelmoraWorld::hasInstance()) VelmoraWorld::destroyInstance();
    statusNodeTreeRelease();
}

bool Utils::hasPausedSound = false;
// The effects volume to restore; it has a meaning only while hasPausedSound is true.
float Utils::effectSound = 0;
eng::TextField* Utils::curImeDelegate = nullptr;
// Milliseconds unzip sleeps after each entry it extracted; 0 or less turns the pause off.
int Utils::unzipEntryPauseMs = 5;

void Utils::pauseMusic() {
    // A second pause would read back the volume 0 set by the first and save that, leaving the
    // effects silent after the resume. The flag therefore lets only one pause through until
    // resumeMusic runs.
    if (hasPausedSound) {
        eng::log("pauseMusic called, but music already paused before!");
        return;
    }
    auto* audio = eng::AudioEngine::getInstance();
    audio->pauseBackgroundMusic();
    // Must be read before the volume is set to 0 below.
    effectSound = audio->getEffectsVolume();
    audio->setEffectsVolume(0);
    hasPausedSound = true;
}

void Utils::resumeMusic() {
    if (!hasPausedSound) {
        eng::log("resumeMusic called, but music already resumed before!");
        return;
    }
    auto* audio = eng::AudioEngine::getInstance();
    audio->resumeBackgroundMusic();
    audio->setEffectsVolume(effectSound);
    hasPausedSound = false;
}

void Utils::pauseVoice() { pauseSpeech(); }
void Utils::resumeVoice() { resumeSpeech(); }
void Utils::stopVoice() {
    eng::log("voice stopped");
    JniUtil::stopPlayingRecord();
}

void replaceScene(eng::Scene* scene) { eng::Director::getInstance()->replaceScene(scene); }

// The leave message needs the role's id, so it is sent before the session's data is torn down.
// Without a main role no message is sent, and the rest still runs.
void returnLogin() {
    if (VelmoraRole* role = GlobalData::getMainRole()) sendLeaveGame(role->roleId);
    Utils::unInitGameGlobalValues();
    Utils::stopVoice();
    replaceScene(MainSceneLayer::scene());
}

// Leaves the program rather than the session: no leave message is sent here, the connection is
// closed, and the director is told to end last, after the voice has been stopped.
void exitGame() {
    GlobalData::freeMainRole();
    closeConnection();
    chatStoreDeinit();
    Utils::stopVoice();
    velmora_showMemLeak();
    eng::Director::getInstance()->end();
}

// Lets go of the previous field before the new one takes the keyboard. Null only detaches.
void Utils::attachWithIME(eng::TextField* field) {
    detachWithIME();
    curImeDelegate = field;
    if (field) field->attachWithIME();
}

void Utils::detachWithIME() {
    // The field is not owned and may be gone: only one that still holds the keyboard is
    // asked (the dispatcher forgets a field when it is destroyed).
    if (curImeDelegate && eng::IMEDispatcher::getInstance()->getAttachedField() == curImeDelegate)
        curImeDelegate->detachWithIME();
}

// Adds a slash only where the writable path lacks one; with an empty writable path the name comes
// back unchanged and so stays relative.
std::string Utils::getLocalResourcePath(const std::string& name) {
    std::string path = eng::FileUtils::getInstance()->getWritablePath();
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name;
}

void showLogEx(const char* fmt, ...) {
    char buf[kShowLogBuffer];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // A formatting error shows nothing, as the buffer's contents cannot be relied on then.
    if (n < 0) return;
    // vsnprintf returns the length the whole text would have had, which may exceed the buffer; the
    // count is limited to the bytes really stored, less the terminator.
    int len = n < kShowLogBuffer ? n : kShowLogBuffer - 1;
    buf[utf8PrefixLength(buf, len, len)] = '\0';  // never half a character at the cut
    Tlv_toast::show(buf);
}

namespace {
unsigned int (*uptimeSource)() = nullptr;
}

// Replaces the clock behind tiq_getUptime; null brings the monotonic clock back.
void tiq_setUptimeSource(unsigned int (*source)()) { uptimeSource = source; }

// Milliseconds from a clock that setting the system time does not move: 2 s and 500000000 ns give
// 2500. The sum is made in 64 bits and then cut to unsigned int, which at 32 bits wraps after
// about 49.7 days, so compare two readings by their unsigned difference.
unsigned int tiq_getUptime() {
    if (uptimeSource) return uptimeSource();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<unsigned int>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                     static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

namespace {

// Whether an entry name (prefix already cut) stays inside the destination whatever the
// platform makes of it. Archives are outside data: the update package comes off the net.
bool isSafeEntryName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    // C file functions stop at a NUL and would open a shorter name than the one checked; a
    // backslash separates folders on some platforms.
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive: "C:x"
    return !ResourceName::hasParentComponent(name);
}

// The lexical form of dir + name must stay below dir.
bool staysInside(const std::string& dir, const std::string& target) {
    namespace fs = std::filesystem;
    // An empty dir stands for the current folder, so both sides are put in the same relative form
    // before they are compared.
    fs::path base = fs::path(dir.empty() ? "." : dir).lexically_normal();
    // Works on the text alone and does not look at the disk. With dir "out/", the target "out/a/b"
    // gives "a/b" and passes, while "x/y" gives "../x/y" and is refused.
    fs::path rel = fs::path(dir.empty() ? "./" + target : target).lexically_normal().lexically_relative(base);
    return !rel.empty() && *rel.begin() != "..";
}

bool isDirectory(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// createDirectory reports nothing back, so success is judged by looking at the disk again. A
// folder that already exists counts as made.
bool makeDirectory(const std::string& path) {
    if (isDirectory(path)) return true;
    JniUtil::createDirectory(path);
    return isDirectory(path);
}

// One file entry, opened in the archive, copied to target.
bool copyEntry(unzFile zip, const char* name, const std::string& target, std::vector<char>& buffer) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        eng::log("can not open file %s", name);
        return false;
    }
    FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) {
        eng::log("can not open destination file %s", target.c_str());
        // The entry is open by now and has to be closed on this way out too.
        unzCloseCurrentFile(zip);
        return false;
    }
    bool ok = true;
    for (;;) {
        int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n == 0) break;
        if (n < 0) {
            eng::log("can not read zip file %s, error code is %d", name, n);
            ok = false;
            break;
        }
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
            eng::log("can not write destination file %s", target.c_str());
            ok = false;
            break;
        }
    }
    // Buffered bytes may reach the disk only here, so a full disk can first show at fclose.
    // Testing ok second closes the file in either case and logs only the first error.
    if (std::fclose(out) != 0 && ok) {
        eng::log("can not write destination file %s", target.c_str());
        ok = false;
    }
    // Reports a CRC that does not match what was read whole.
    int closed = unzCloseCurrentFile(zip);
    if (ok && closed != UNZ_OK) {
        eng::log("zip file %s is damaged, error code is %d", name, closed);
        ok = false;
    }
    return ok;
}

} // namespace

// Extracts the entries whose names start with prefix, with the prefix cut off, below destDir. True
// means the whole list was walked; an archive without entries also gives true. After a failure,
// what was already extracted stays on disk.
bool Utils::unzip(const std::string& destDir, const std::string& zipPath, const std::string& prefix) {
    std::string dir = destDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';

    unzFile zip = unzOpen64(zipPath.c_str());
    if (!zip) {
        eng::log("can not open downloaded zip file %s", zipPath.c_str());
        return false;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        eng::log("can not read file global info of %s", zipPath.c_str());
        unzClose(zip);
        return false;
    }

    // Every exit on an error from here on goes through this, so that the archive is closed.
    auto fail = [zip] {
        unzClose(zip);
        return false;
    };
    // One buffer serves every entry, which saves an allocation per file.
    std::vector<char> buffer(kUnzipCopyBuffer);
    eng::log("start uncompressing");
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        char raw[kUnzipNameBuffer];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, raw, sizeof raw, nullptr, 0, nullptr, 0) != UNZ_OK) {
            eng::log("can not read file info");
            return fail();
        }
        // size_filename is the stored length, which can be more than was copied. A name that fills
        // the buffer is refused as well, so raw never holds a cut name.
        if (info.size_filename >= sizeof raw) {
            eng::log("zip entry name of %lu bytes is too long", static_cast<unsigned long>(info.size_filename));
            return fail();
        }
        // The name as stored, NULs included, so that one cannot hide the rest of it.
        std::string fullName(raw, info.size_filename);
        bool extract = true;
        std::string name = fullName;
        if (!prefix.empty()) {
            eng::log("fileFilter:%s", prefix.c_str());
            // With the prefix "assets/", "assets/img/a.png" becomes "img/a.png" and "lib/b.so" is
            // skipped.
            if (fullName.compare(0, prefix.size(), prefix) != 0) extract = false;
            else name = fullName.substr(prefix.size());
        }
        if (extract && name.empty()) extract = false;  // the prefix's own folder: nothing left to make
        if (extract) {
            std::string target = dir + name;
            // Checked after the prefix is cut, because the cut can expose a leading slash:
            // "assets//etc" leaves "/etc".
            if (!isSafeEntryName(name) || !staysInside(dir, target)) {
                eng::log("zip entry name refused: %s", fullName.c_str());
                return fail();
            }
            if (name.back() == '/') {
                if (!makeDirectory(target)) {
                    eng::log("can not create directory %s", target.c_str());
                    return fail();
                }
            } else {
                // An archive need not list its folders, so each parent is made from the top down:
                // "a/b/c.png" makes "a", then "a/b".
                for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
                    std::string parent = dir + name.substr(0, slash);
                    if (!makeDirectory(parent)) {
                        eng::log("can not create directory %s", parent.c_str());
                        return fail();
                    }
                }
                if (!copyEntry(zip, name.c_str(), target, buffer)) return fail();
            }
        }
        // Not asked after the last entry, where minizip reports the end of the list with a code
        // other than UNZ_OK and a complete run would look failed.
        if (i + 1 < global.number_entry && unzGoToNextFile(zip) != UNZ_OK) {
            eng::log("can not read next file");
            return fail();
        }
        // Skipped entries cost no pause, so a narrow prefix on a large archive is not slowed down
        // by the rest.
        if (extract && unzipEntryPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(unzipEntryPauseMs));
    }
    eng::log("end uncompressing");
    unzClose(zip);
    return true;
}
