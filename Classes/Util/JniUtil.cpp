#include "Util/JniUtil.h"

#include <atomic>
#include <string_view>
#include <vector>

#include "DesktopHost.h"
#include "Util/JniText.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Utf8.h"

#if VELMORA_JNI
#include <dlfcn.h>
#endif

namespace {

JniUtil::PlaybackEndSteps& playbackEndSteps() {
    static JniUtil::PlaybackEndSteps steps;
    return steps;
}

void runStep(const std::function<void()>& step, const char* what) {
    if (step) {
        step();
    } else {
        eng::log("JniUtil: voice playback ended, nothing wired to %s", what);
    }
}

#if VELMORA_JNI

constexpr const char* kHostClass = "com/tessil/velmora/Utils";

struct HostMethod {
    const char* name;
    const char* signature;
    std::atomic<jmethodID> id{nullptr};  // valid on every thread while the class is held
};

HostMethod kGetImei{"getImei", "()Ljava/lang/String;"};
HostMethod kGetImsi{"getImsi", "()Ljava/lang/String;"};
HostMethod kGetSDPath{"getSDPath", "()Ljava/lang/String;"};
HostMethod kGetApkPath{"getApkPath", "()Ljava/lang/String;"};
HostMethod kCreateDirectory{"createDirectory", "(Ljava/lang/String;)V"};
HostMethod kStartRecording{"startRecording", "(Ljava/lang/String;)Z"};
HostMethod kStopRecording{"stopRecording", "()V"};
HostMethod kStartPlayingRecord{"startPlayingRecord", "(Ljava/lang/String;I)Z"};
HostMethod kStopPlayingRecord{"stopPlayingRecord", "()V"};
HostMethod kSetupApk{"setupApk", "(Ljava/lang/String;)V"};

// The VM is looked up in the process rather than linked: the desktop client runs
// without a JDK, and inside the host application the VM's library is already loaded.
JavaVM* processJavaVM() {
    static std::atomic<JavaVM*> found{nullptr};
    if (JavaVM* vm = found.load(std::memory_order_acquire)) return vm;
    using GetCreatedVMs = jint(JNICALL*)(JavaVM**, jsize, jsize*);
    void* symbol = dlsym(RTLD_DEFAULT, "JNI_GetCreatedJavaVMs");
    if (!symbol) return nullptr;
    auto getCreated = reinterpret_cast<GetCreatedVMs>(symbol);
    JavaVM* vm = nullptr;
    jsize count = 0;
    if (getCreated(&vm, 1, &count) != JNI_OK || count < 1 || !vm) return nullptr;
    found.store(vm, std::memory_order_release);
    return vm;
}

// A thread this bridge attached stays attached for its later calls and is detached
// when it ends; threads the VM or others attached are left alone.
struct ThreadAttachment {
    JavaVM* vm = nullptr;
    ~ThreadAttachment() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local ThreadAttachment t_attachment;

JNIEnv* envOfThisThread(JavaVM* vm) {
    void* env = nullptr;
    jint rc = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (rc == JNI_OK) return static_cast<JNIEnv*>(env);
    if (rc != JNI_EDETACHED) {
        eng::log("JniUtil: no JNI environment for this thread (error %d)", static_cast<int>(rc));
        return nullptr;
    }
    if (vm->AttachCurrentThread(&env, nullptr) != JNI_OK || !env) {
        eng::log("JniUtil: cannot attach this thread to the Java VM");
        return nullptr;
    }
    t_attachment.vm = vm;
    return static_cast<JNIEnv*>(env);
}

// The host class, held by a global reference and shared by every thread: on the device a
// thread attached from native code sees only the system's classes, so the class is found
// once, from JNI_OnLoad or the first call (the main thread's), and kept.
std::atomic<jclass> g_hostClass{nullptr};
std::atomic<bool> g_absenceReported{false};

void keepHostClass(JNIEnv* env, jclass local) {
    jclass global = local ? static_cast<jclass>(env->NewGlobalRef(local)) : nullptr;
    jclass old = g_hostClass.exchange(global);
    if (old) env->DeleteGlobalRef(old);
}

jclass hostClass(JNIEnv* env) {
    if (jclass cls = g_hostClass.load()) return cls;
    jclass local = env->FindClass(kHostClass);
    if (!local) {
        if (env->ExceptionCheck()) env->ExceptionClear();
        if (!g_absenceReported.exchange(true)) eng::log("JniUtil: the Java side has no %s; its calls give empty results", kHostClass);
        return nullptr;
    }
    jclass global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    jclass expected = nullptr;
    if (!g_hostClass.compare_exchange_strong(expected, global)) {
        env->DeleteGlobalRef(global);  // another thread kept it first
        return expected;
    }
    return global;
}

jmethodID hostMethod(JNIEnv* env, jclass cls, HostMethod& method) {
    if (jmethodID id = method.id.load()) return id;
    jmethodID id = env->GetStaticMethodID(cls, method.name, method.signature);
    if (!id) {
        if (env->ExceptionCheck()) env->ExceptionClear();
        return nullptr;  // a host without the method: the empty result, nothing logged
    }
    method.id.store(id);
    return id;
}

// One call of a static host method through the kept class and method id. It deletes
// every local reference it made when it goes, so that a thread which stays attached keeps
// none of them. Any Java exception is cleared.
class HostCall {
public:
    HostCall(JNIEnv* env, HostMethod& method) : env_(env), method_(method) {
        cls_ = hostClass(env_);
        if (cls_) id_ = hostMethod(env_, cls_, method_);
        failed_ = !id_;
    }
    ~HostCall() {
        for (jobject ref : locals_) env_->DeleteLocalRef(ref);
    }
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

    bool ready() const { return id_ != nullptr && !failed_; }

    // A Java string argument; a failure to make it makes the call not ready.
    jvalue string(std::string_view utf8) {
        jvalue v{};
        if (!ready()) return v;
        std::u16string text = jnitext::toUtf16(utf8);
        jstring s = env_->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
        if (!s || cleared("making an argument of")) {
            failed_ = true;
            return v;
        }
        locals_.push_back(s);
        v.l = s;
        return v;
    }

    void callVoid(const jvalue* args) {
        if (!ready()) return;
        env_->CallStaticVoidMethodA(cls_, id_, args);
        cleared("calling");
    }

    bool callBoolean(const jvalue* args) {
        if (!ready()) return false;
        jboolean r = env_->CallStaticBooleanMethodA(cls_, id_, args);
        if (cleared("calling")) return false;
        return r == JNI_TRUE;
    }

    std::string callString() {
        if (!ready()) return {};
        jobject r = env_->CallStaticObjectMethodA(cls_, id_, nullptr);
        if (r) locals_.push_back(r);
        if (cleared("calling") || !r) return {};
        auto s = static_cast<jstring>(r);
        jsize len = env_->GetStringLength(s);
        std::vector<jchar> chars(static_cast<size_t>(len));
        if (len > 0) env_->GetStringRegion(s, 0, len, chars.data());
        if (cleared("reading the result of")) return {};
        return jnitext::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(chars.data()), chars.size()));
    }

private:
    // Clears a pending exception; true when there was one.
    bool cleared(const char* doing) {
        if (!env_->ExceptionCheck()) return false;
        env_->ExceptionClear();
        eng::log("JniUtil: the host failed while %s %s", doing, method_.name);
        return true;
    }

    JNIEnv* env_;
    HostMethod& method_;
    jclass cls_ = nullptr;  // the kept global reference
    jmethodID id_ = nullptr;
    bool failed_ = false;
    std::vector<jobject> locals_;
};

// Who serves a call from this thread: the Java VM when the process has one (env is
// null when the VM cannot serve this thread: the call gives its empty result), else
// the desktop host.
struct Route {
    bool viaJava = false;
    JNIEnv* env = nullptr;
};

Route routeOfThisThread() {
    JavaVM* vm = processJavaVM();
    if (!vm) return {};
    return {true, envOfThisThread(vm)};
}

std::string javaString(const Route& r, HostMethod& method) {
    if (!r.env) return {};
    return HostCall(r.env, method).callString();
}

void javaVoid(const Route& r, HostMethod& method, const std::string* path = nullptr) {
    if (!r.env) return;
    HostCall call(r.env, method);
    jvalue args[1] = {};
    if (path) args[0] = call.string(*path);
    call.callVoid(args);
}

bool javaBoolean(const Route& r, HostMethod& method, const std::string& path, const int* volume = nullptr) {
    if (!r.env) return false;
    HostCall call(r.env, method);
    jvalue args[2] = {};
    args[0] = call.string(path);
    if (volume) args[1].i = *volume;
    return call.callBoolean(args);
}

#else  // built without the JDK's headers: every call goes to the desktop host

struct HostMethod {
    const char* name;
};
HostMethod kGetImei{"getImei"}, kGetImsi{"getImsi"}, kGetSDPath{"getSDPath"}, kGetApkPath{"getApkPath"},
    kCreateDirectory{"createDirectory"}, kStartRecording{"startRecording"}, kStopRecording{"stopRecording"},
    kStartPlayingRecord{"startPlayingRecord"}, kStopPlayingRecord{"stopPlayingRecord"}, kSetupApk{"setupApk"};

struct Route {
    bool viaJava = false;
};
Route routeOfThisThread() { return {}; }
std::string javaString(const Route&, HostMethod&) { return {}; }
void javaVoid(const Route&, HostMethod&, const std::string* = nullptr) {}
bool javaBoolean(const Route&, HostMethod&, const std::string&, const int* = nullptr) { return false; }

#endif

host::DesktopHost& desktop() { return *host::DesktopHost::getInstance(); }

}  // namespace

std::string JniUtil::getImei() {
    Route r = routeOfThisThread();
    return r.viaJava ? javaString(r, kGetImei) : desktop().getImei();
}

std::string JniUtil::getImsi() {
    Route r = routeOfThisThread();
    return r.viaJava ? javaString(r, kGetImsi) : desktop().getImsi();
}

std::string JniUtil::getSDPath() {
    Route r = routeOfThisThread();
    return r.viaJava ? javaString(r, kGetSDPath) : desktop().getSDPath();
}

std::string JniUtil::getApkPath() {
    Route r = routeOfThisThread();
    return r.viaJava ? javaString(r, kGetApkPath) : desktop().getApkPath();
}

void JniUtil::createDirectory(const std::string& path) {
    Route r = routeOfThisThread();
    r.viaJava ? javaVoid(r, kCreateDirectory, &path) : desktop().createDirectory(path);
}

bool JniUtil::startRecording(const std::string& path) {
    Route r = routeOfThisThread();
    return r.viaJava ? javaBoolean(r, kStartRecording, path) : desktop().startRecording(path);
}

void JniUtil::stopRecording() {
    Route r = routeOfThisThread();
    r.viaJava ? javaVoid(r, kStopRecording) : desktop().stopRecording();
}

bool JniUtil::startPlayingRecord(const std::string& path, int volumePercent) {
    Route r = routeOfThisThread();
    return r.viaJava ? javaBoolean(r, kStartPlayingRecord, path, &volumePercent)
                     : desktop().startPlayingRecord(path, volumePercent);
}

void JniUtil::stopPlayingRecord() {
    Route r = routeOfThisThread();
    r.viaJava ? javaVoid(r, kStopPlayingRecord) : desktop().stopPlayingRecord();
}

bool JniUtil::setupApk(const std::string& path) {
    Route r = routeOfThisThread();
    if (!r.viaJava) return desktop().setupApk(path);
    javaVoid(r, kSetupApk, &path);
    return true;
}

#if VELMORA_JNI
void JniUtil::useHostClass(JNIEnv* env, jclass cls) {
    for (HostMethod* m : {&kGetImei, &kGetImsi, &kGetSDPath, &kGetApkPath, &kCreateDirectory, &kStartRecording,
                          &kStopRecording, &kStartPlayingRecord, &kStopPlayingRecord, &kSetupApk})
        m->id.store(nullptr);
    keepHostClass(env, cls);
}

// When the host loads the library: its thread sees the application's classes.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    void* env = nullptr;
    if (vm->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK && env) hostClass(static_cast<JNIEnv*>(env));
    return JNI_VERSION_1_6;
}
#endif

bool JniUtil::hasJavaVM() {
#if VELMORA_JNI
    return processJavaVM() != nullptr;
#else
    return false;
#endif
}

void JniUtil::setPlaybackEndSteps(PlaybackEndSteps steps) { playbackEndSteps() = std::move(steps); }

const JniUtil::PlaybackEndSteps& JniUtil::getPlaybackEndSteps() { return playbackEndSteps(); }

#if VELMORA_JNI
extern "C" JNIEXPORT void JNICALL Java_com_tessil_velmora_Utils_deleteRecord(JNIEnv*, jclass) {
#else
extern "C" void Java_com_tessil_velmora_Utils_deleteRecord(void*, void*) {
#endif
    eng::Director::getInstance()->post([] {
        // A copy: a step that rewires the steps must not free the one that is running.
        const JniUtil::PlaybackEndSteps steps = playbackEndSteps();
        runStep(steps.clearPlayingFlag, "clearing the playing flag");
        runStep(steps.resumeMusic, "resuming the music");
        runStep(steps.markSpeechDone, "the map scene's speech-done flag");
    });
}
