#pragma once
// The bridge to the host application's Java side, class com/tessil/velmora/Utils.
//
// When the process has a Java VM (the library runs inside the host application, or a
// VM was created in it), every function calls the static Java method of its name,
// from the calling thread, which is attached to the VM when it is not yet. The class
// and its method ids are looked up once (when the library is loaded, or by the first
// call) and shared by every thread. Without a VM (the Linux desktop client) the
// desktop host in host/ answers instead.
//
// A host whose class or method is missing gives "", false or nothing; the absence of
// the class is logged once. Every function may be called from any thread.
#include <functional>
#include <string>

#if VELMORA_JNI
#include <jni.h>
#endif

class JniUtil {
public:
    static std::string getImei();
    static std::string getImsi();
    // Where the hot update keeps its downloads.
    static std::string getSDPath();
    // The installed application package: a zip archive with the resources under "assets/".
    static std::string getApkPath();
    static void createDirectory(const std::string& path);
    static bool startRecording(const std::string& path);
    static void stopRecording();
    static bool startPlayingRecord(const std::string& path, int volumePercent);
    static void stopPlayingRecord();
    // Hands a downloaded application package to the host for installation; false when
    // the host refuses it (the desktop always does).
    static bool setupApk(const std::string& path);

    // True when calls go to a Java VM rather than to the desktop host.
    static bool hasJavaVM();
#if VELMORA_JNI
    // Makes calls use this class (as the library's load does with the class it finds);
    // null forgets it, and the next call looks the class up again.
    static void useHostClass(JNIEnv* env, jclass cls);
#endif

    // What the end of a voice playback does, on the main thread, in this order. The
    // chat store, the sound and the map scene wire their own step; a step left empty
    // only logs. Set and read on the main thread.
    struct PlaybackEndSteps {
        std::function<void()> clearPlayingFlag;  // the chat store's "a clip is playing"
        std::function<void()> resumeMusic;       // the game's music and effects come back
        std::function<void()> markSpeechDone;    // the map scene's flag, when a game scene exists
    };
    static void setPlaybackEndSteps(PlaybackEndSteps steps);
    static const PlaybackEndSteps& getPlaybackEndSteps();
};

// Called by the host when a voice playback has ended, on a thread of the host (env may
// be null on the desktop). Touches nothing itself: the steps run at the next frame.
#if VELMORA_JNI
extern "C" JNIEXPORT void JNICALL Java_com_tessil_velmora_Utils_deleteRecord(JNIEnv* env, jclass cls);
#else
extern "C" void Java_com_tessil_velmora_Utils_deleteRecord(void* env, void* cls);
#endif
