#pragma once
#include <string>

#include "Util/velmora_mem.h"

namespace eng {
class Scene;
class TextField;
}

class Utils {
public:
    // Builds the tables of the protocol, the chat store, the shop store and the script send
    // buffer; once, at application start.
    static void initGameGlobalValues();
    // Empties them in place (each step tolerates empty tables), with the inventory's grid
    // records, the world graph and the status display's node tree.
    static void unInitGameGlobalValues();
    // Plugs the platform's services into the engine and the host bridge: the protected
    // store's keyring and the steps that end a voice playback. Once, at application start.
    static void initPlatformServices();

    // Extracts the entries whose names begin with prefix (all when it is empty) into
    // destDir, the prefix cut off their names; existing files are overwritten. True only
    // when every entry was handled: a name that could land outside destDir (absolute,
    // "..", a backslash, a NUL, a drive, longer than the name buffer), a failed read,
    // write, close or CRC check fails the whole call, leaving what was extracted before.
    // Touches no client state and no tracked allocation: the download thread calls it.
    static bool unzip(const std::string& destDir, const std::string& zipPath, const std::string& prefix);
    static constexpr int kUnzipNameBuffer = 512;
    static constexpr int kUnzipCopyBuffer = 8192;
    // The pause after every extracted entry, which leaves the device's storage to others.
    static int unzipEntryPauseMs;

    // The writable path, with a "/" between it and name.
    static std::string getLocalResourcePath(const std::string& name);

    // Pause and resume the music and the sound effects around voice messages; each is
    // done once, a repeated call only logs.
    static void pauseMusic();
    static void resumeMusic();
    static void pauseVoice();
    static void resumeVoice();
    static void stopVoice();

    // Hands the keyboard to field (detaching the one remembered before).
    static void attachWithIME(eng::TextField* field);
    // Takes the keyboard from the remembered field when it still holds it.
    static void detachWithIME();

    static bool hasPausedSound;
    static float effectSound;
    static eng::TextField* curImeDelegate;  // not owned
};

// The director replaces the running scene with this one, without a transition.
void replaceScene(eng::Scene* scene);
// Leaves the game for a new start screen.
void returnLogin();
// Ends the application after printing the allocation report.
void exitGame();

// A toast of the formatted text, at most 16383 bytes, cut at a character boundary. Text
// from outside is only ever an argument, never the format.
void showLogEx(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
constexpr int kShowLogBuffer = 16384;

// A millisecond tick of a monotonic clock, wrapping every 2^32 ms: the difference of two
// ticks, taken unsigned, is the time between them. Not the time of day.
unsigned int tiq_getUptime();
// Where tiq_getUptime reads its milliseconds; null restores the monotonic clock. Tests bind
// it to the frame pump's time.
void tiq_setUptimeSource(unsigned int (*source)());
