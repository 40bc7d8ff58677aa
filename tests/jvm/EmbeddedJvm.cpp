/*
 * Runs a Java VM inside the test process and lets tests reach the static members of one Java class
 * in it. The first get() creates the VM over an empty temporary class directory, and
 * installHostClass() later fills that directory and loads the class. The field and method helpers
 * depend on that class reference, so they may be used only after the install. Each looks its
 * member up by name and signature on the calling thread's environment, which must be attached.
 * Text printed by the VM goes through a hook into a buffer shared by the whole process, guarded by
 * a mutex.
 */
#include "EmbeddedJvm.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "Util/JniUtil.h"

namespace jvmtest {
namespace {

// Held outside the object because the exit handler is a plain function pointer and can capture
// nothing.
std::string g_classPath;  // removed at exit
std::mutex g_outputMutex;
std::string g_output;

// Has the signature the VM requires for its "vfprintf" option. Text beyond 4095 characters is cut
// in the buffer, while the returned length is that of the full text. The mutex is needed because
// any thread of the VM may print.
jint JNICALL captureOutput(FILE* stream, const char* format, va_list args) {
    char buf[4096];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    if (n < 0) return n;
    std::fputs(buf, stderr);
    std::lock_guard<std::mutex> lock(g_outputMutex);
    g_output += buf;
    return n;
}

}  // namespace

EmbeddedJvm& EmbeddedJvm::get() {
    // Allocated and never deleted, so that no static destructor ends the VM object while other
    // code is still shutting down.
    static EmbeddedJvm* jvm = new EmbeddedJvm;
    return *jvm;
}

EmbeddedJvm::EmbeddedJvm() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/velmora-jvm-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    classPath_ = g_classPath = dir;
    std::atexit([] {
        // The error code overload is used so that a failed removal does not throw during exit.
        std::error_code ec;
        std::filesystem::remove_all(g_classPath, ec);
    });
    // The option below points into this string, so it must stay alive until the VM has been
    // created.
    std::string classPathOption = "-Djava.class.path=" + classPath_;
    std::vector<JavaVMOption> options = {
        {const_cast<char*>(classPathOption.c_str()), nullptr},
        {const_cast<char*>("-Xcheck:jni"), nullptr},
        {const_cast<char*>("-Xrs"), nullptr},
        {const_cast<char*>("-Xmx64m"), nullptr},
        {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
        {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&captureOutput)},
    };
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    // An option the VM does not know makes the creation fail instead of being dropped silently.
    args.ignoreUnrecognized = JNI_FALSE;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&vm_, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
        std::fprintf(stderr, "cannot create the Java VM\n");
        std::abort();
    }
}

JNIEnv* EmbeddedJvm::env() const {
    // GetEnv does not attach: a thread unknown to the VM gets null here.
    void* env = nullptr;
    if (vm_->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK) return nullptr;
    return static_cast<JNIEnv*>(env);
}

void EmbeddedJvm::installHostClass() {
    if (hostClass_) return;
    std::filesystem::copy(VELMORA_JAVA_CLASSES, classPath_, std::filesystem::copy_options::recursive);
    JNIEnv* e = env();
    jclass local = e->FindClass("com/tessil/velmora/Utils");
    // A failed assertion returns from this function only, so callers have to check
    // hostClassInstalled() afterwards.
    ASSERT_NE(local, nullptr) << "the test host class is not on the class path " << classPath_;
    // A local reference is valid on one thread and only for a limited time; the global one can be
    // kept in the object.
    hostClass_ = static_cast<jclass>(e->NewGlobalRef(local));
    e->DeleteLocalRef(local);
    // The library is no loaded Java library here, so its native method is bound by hand.
    JNINativeMethod natives[] = {
        {const_cast<char*>("deleteRecord"), const_cast<char*>("()V"),
         reinterpret_cast<void*>(&Java_com_tessil_velmora_Utils_deleteRecord)},
    };
    ASSERT_EQ(e->RegisterNatives(hostClass_, natives, 1), JNI_OK);
}

std::string EmbeddedJvm::output() const {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    return g_output;
}

void EmbeddedJvm::clearOutput() {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    g_output.clear();
}

void EmbeddedJvm::callStatic(const char* method) {
    JNIEnv* e = env();
    jmethodID id = e->GetStaticMethodID(hostClass_, method, "()V");
    ASSERT_NE(id, nullptr) << method;
    e->CallStaticVoidMethod(hostClass_, id);
    ASSERT_FALSE(e->ExceptionCheck());
}

int EmbeddedJvm::callStaticInt(const char* method) {
    JNIEnv* e = env();
    jmethodID id = e->GetStaticMethodID(hostClass_, method, "()I");
    EXPECT_NE(id, nullptr) << method;
    // gtest's fatal assertions work only in functions returning void, so the failure is recorded
    // above and the early return is written out.
    if (!id) return -1;
    jint r = e->CallStaticIntMethod(hostClass_, id);
    EXPECT_FALSE(e->ExceptionCheck());
    return r;
}

void EmbeddedJvm::setString(const char* field, const std::u16string* value) {
    JNIEnv* e = env();
    jfieldID id = e->GetStaticFieldID(hostClass_, field, "Ljava/lang/String;");
    ASSERT_NE(id, nullptr) << field;
    // The length is passed in UTF-16 units, so an embedded NUL survives and an empty string stays
    // distinct from a Java null.
    jstring s = value ? e->NewString(reinterpret_cast<const jchar*>(value->data()), static_cast<jsize>(value->size()))
                      : nullptr;
    e->SetStaticObjectField(hostClass_, id, s);
    if (s) e->DeleteLocalRef(s);
}

std::optional<std::u16string> EmbeddedJvm::getString(const char* field) {
    JNIEnv* e = env();
    jfieldID id = e->GetStaticFieldID(hostClass_, field, "Ljava/lang/String;");
    EXPECT_NE(id, nullptr) << field;
    if (!id) return std::nullopt;
    auto s = static_cast<jstring>(e->GetStaticObjectField(hostClass_, id));
    // A Java null also gives no value, but unlike an unknown field it records no test failure.
    if (!s) return std::nullopt;
    std::u16string out(static_cast<size_t>(e->GetStringLength(s)), u'\0');
    e->GetStringRegion(s, 0, static_cast<jsize>(out.size()), reinterpret_cast<jchar*>(out.data()));
    e->DeleteLocalRef(s);
    return out;
}

void EmbeddedJvm::setBool(const char* field, bool value) {
    JNIEnv* e = env();
    jfieldID id = e->GetStaticFieldID(hostClass_, field, "Z");
    ASSERT_NE(id, nullptr) << field;
    e->SetStaticBooleanField(hostClass_, id, value ? JNI_TRUE : JNI_FALSE);
}

int EmbeddedJvm::getInt(const char* field) {
    JNIEnv* e = env();
    jfieldID id = e->GetStaticFieldID(hostClass_, field, "I");
    EXPECT_NE(id, nullptr) << field;
    return id ? e->GetStaticIntField(hostClass_, id) : -1;
}

}  // namespace jvmtest
