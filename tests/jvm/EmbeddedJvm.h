#pragma once
// The one Java VM of the bridge tests, created on first use with -Xcheck:jni. Its
// class path starts empty, so that a test can see a host without the class; the
// test host class (tests/java) is put in place by installHostClass().
#include <jni.h>

#include <optional>
#include <string>

namespace jvmtest {

class EmbeddedJvm {
public:
    static EmbeddedJvm& get();

    JavaVM* vm() const { return vm_; }
    // The calling thread's environment; the thread must be attached.
    JNIEnv* env() const;

    // Copies the compiled host class onto the class path and binds its native method
    // to the library's. Once per process; later calls do nothing.
    void installHostClass();
    bool hostClassInstalled() const { return hostClass_ != nullptr; }

    // Everything the VM printed (its -Xcheck:jni warnings among it) since the last clear.
    std::string output() const;
    void clearOutput();

    // The test host class's static fields and methods.
    void callStatic(const char* method);  // "()V"
    int callStaticInt(const char* method);  // "()I"
    void setString(const char* field, const std::u16string* value);  // null for a Java null
    std::optional<std::u16string> getString(const char* field);
    void setBool(const char* field, bool value);
    int getInt(const char* field);

private:
    EmbeddedJvm();
    JavaVM* vm_ = nullptr;
    jclass hostClass_ = nullptr;  // global reference
    std::string classPath_;
};

}  // namespace jvmtest
