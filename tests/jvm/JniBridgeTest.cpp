// The bridge against a real Java VM run with -Xcheck:jni: any JNI misuse (a leaked
// local reference, an exception left pending) shows in the VM's output and fails
// the test.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DesktopHost.h"
#include "EmbeddedJvm.h"
#include "HeadlessVoiceDevice.h"
#include "Util/JniUtil.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Log.h"

namespace {

using jvmtest::EmbeddedJvm;

// One call of the bridge together with the check of its empty result; the name labels a failure in
// the loops that run the list.
struct BridgeCall {
    const char* name;
    std::function<void()> call;
};

// Every function of the bridge once, each checking its empty result.
std::vector<BridgeCall> emptyResultCalls() {
    // These ten entries are run both with the class absent and with every call failing. The latter
    // test expects one log line per entry, so its count of 10 must change along with this list.
    return {
        {"getImei", [] { EXPECT_EQ(JniUtil::getImei(), ""); }},
        {"getImsi", [] { EXPECT_EQ(JniUtil::getImsi(), ""); }},
        {"getSDPath", [] { EXPECT_EQ(JniUtil::getSDPath(), ""); }},
        {"getApkPath", [] { EXPECT_EQ(JniUtil::getApkPath(), ""); }},
        {"createDirectory", [] { JniUtil::createDirectory("/tmp/velmora-jni-never"); }},
        {"startRecording", [] { EXPECT_FALSE(JniUtil::startRecording("sendRecord")); }},
        {"stopRecording", [] { JniUtil::stopRecording(); }},
        {"startPlayingRecord", [] { EXPECT_FALSE(JniUtil::startPlayingRecord("receiveRecord2", 80)); }},
        {"stopPlayingRecord", [] { JniUtil::stopPlayingRecord(); }},
        {"setupApk", [] { JniUtil::setupApk("/tmp/velmora-jni-never.apk"); }},
    };
}

// Gives back the whole output when it holds a warning or a fatal error, and nothing otherwise.
// Comparing the result with "" therefore prints the VM's full text on failure.
std::string jniWarnings(const std::string& vmOutput) {
    return vmOutput.find("WARNING") != std::string::npos || vmOutput.find("FATAL") != std::string::npos ? vmOutput
                                                                                                        : "";
}

// Stands in for the desktop host's voice device, to see that nothing goes there
// while a VM serves the calls.
host::HeadlessVoiceDevice* watchDesktopVoice() {
    auto device = std::make_unique<host::HeadlessVoiceDevice>([] {});
    // The host takes over ownership in the next line, so this pointer is good only as long as the
    // host keeps the device.
    auto* raw = device.get();
    host::DesktopHost::getInstance()->setVoiceDevice(std::move(device));
    return raw;
}

// Must run before any test installs the host class: a VM cannot forget a class.
TEST(JniBridgeWithoutHostClass, EveryCallGivesItsEmptyResultLogsTheAbsenceOnceAndLeavesNothingPending) {
    EmbeddedJvm& jvm = EmbeddedJvm::get();
    // With the class loaded the calls would reach it, and the empty results could no longer be
    // expected.
    if (jvm.hostClassInstalled()) GTEST_SKIP() << "the host class is already loaded in this process";
    eng::Director::getInstance();
    jvm.clearOutput();
    host::HeadlessVoiceDevice* desktopVoice = watchDesktopVoice();
    eng::LogCapture logs;

    ASSERT_TRUE(JniUtil::hasJavaVM());
    // The second round shows that the absence is logged once and not per call or per round: twenty
    // calls, one line.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : emptyResultCalls()) {
            SCOPED_TRACE(c.name);
            c.call();
            // Checked after every call, since an exception left pending would spoil the JNI calls
            // that follow and hide which one caused it.
            EXPECT_FALSE(jvm.env()->ExceptionCheck());
        }
    }
    // Nothing per method: one line that the host class is absent, whatever is called.
    EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                                "JniUtil: the Java side has no com/tessil/velmora/Utils; its calls give empty results"}));
    EXPECT_TRUE(desktopVoice->calls().empty()) << "a VM was there, the desktop host must not answer";
    EXPECT_EQ(jniWarnings(jvm.output()), "");
}

class JniBridge : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Director::getInstance();
        jvm.installHostClass();
        ASSERT_TRUE(jvm.hostClassInstalled());
        // The Java class keeps its static state for the whole process, so each test starts by
        // clearing what the previous one recorded, and then the VM output.
        jvm.callStatic("clear");
        jvm.clearOutput();
    }
    void TearDown() override {
        // The steps may refer to local variables of the test that has just ended, so they are
        // dropped before anything can run them.
        JniUtil::setPlaybackEndSteps({});
        EXPECT_FALSE(jvm.env()->ExceptionCheck());
        EXPECT_EQ(jniWarnings(jvm.output()), "");
    }
    // For values that are present; tests that need a Java null pass a null pointer to the VM
    // object directly.
    void setString(const char* field, const std::u16string& value) { jvm.setString(field, &value); }

    EmbeddedJvm& jvm = EmbeddedJvm::get();
};

TEST_F(JniBridge, ArgumentsArriveAsJavaStringsAndInts) {
    struct Case {
        const char* name;
        std::function<void()> call;
        std::u16string method;
        std::optional<std::u16string> path;
        int volume;
    };
    // A volume of -1 and a missing path stand for calls without that argument. In the malformed
    // text, C3 announces a two-byte character but "(" cannot continue it, so it becomes one
    // replacement and "(" is kept. F0 9F is a four-byte character cut short, and each of its two
    // bytes becomes a replacement. The text with a NUL is built with an explicit length, because a
    // plain literal would end at the NUL.
    const Case cases[] = {
        {"play at 80", [] { JniUtil::startPlayingRecord("/data/files/receiveRecord2", 80); }, u"startPlayingRecord",
         u"/data/files/receiveRecord2", 80},
        {"play at 0", [] { JniUtil::startPlayingRecord("clip", 0); }, u"startPlayingRecord", u"clip", 0},
        {"record", [] { JniUtil::startRecording("/data/files/sendRecord"); }, u"startRecording",
         u"/data/files/sendRecord", -1},
        {"directory", [] { JniUtil::createDirectory("/sdcard/res/ui"); }, u"createDirectory", u"/sdcard/res/ui", -1},
        {"package", [] { JniUtil::setupApk("/sdcard/update.apk"); }, u"setupApk", u"/sdcard/update.apk", -1},
        {"Chinese and a character beyond the basic plane", [] { JniUtil::createDirectory("/sdcard/语音/😀"); },
         u"createDirectory", u"/sdcard/语音/😀", -1},
        {"an embedded NUL stays a character", [] { JniUtil::createDirectory(std::string("a\0b", 3)); },
         u"createDirectory", std::u16string(u"a\0b", 3), -1},
        {"malformed UTF-8 becomes replacement characters", [] { JniUtil::createDirectory("x\xC3(\xF0\x9F"); },
         u"createDirectory", u"x\uFFFD(\uFFFD\uFFFD", -1},
        {"stop recording has no argument", [] { JniUtil::stopRecording(); }, u"stopRecording", std::nullopt, -1},
        {"stop playing has no argument", [] { JniUtil::stopPlayingRecord(); }, u"stopPlayingRecord", std::nullopt, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the count of 1 and the last values below belong to this
        // call alone.
        jvm.callStatic("clear");
        c.call();
        EXPECT_EQ(jvm.getInt("calls"), 1);
        EXPECT_EQ(jvm.getString("lastMethod"), c.method);
        EXPECT_EQ(jvm.getString("lastPath"), c.path);
        EXPECT_EQ(jvm.getInt("lastVolume"), c.volume);
    }
}

TEST_F(JniBridge, ResultsComeBackAsUtf8) {
    struct Case {
        const char* field;
        std::function<std::string()> get;
        std::optional<std::u16string> javaValue;
        std::string expected;
    };
    // The emoji is two UTF-16 units in Java and must come back as one four-byte UTF-8 character. A
    // lone D800 is half of such a pair and has no UTF-8 form, so it turns into EF BF BD, the
    // replacement character. A Java null and an empty Java string both give "".
    const Case cases[] = {
        {"imei", JniUtil::getImei, u"861234567890123", "861234567890123"},
        {"imsi", JniUtil::getImsi, u"460001234567890", "460001234567890"},
        {"sdPath", JniUtil::getSDPath, u"/sdcard/下载", "/sdcard/下载"},
        {"apkPath", JniUtil::getApkPath, u"/data/app/😀.apk", "/data/app/😀.apk"},
        {"imei", JniUtil::getImei, u"", ""},
        {"imsi", JniUtil::getImsi, std::nullopt, ""},
        {"sdPath", JniUtil::getSDPath, std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"apkPath", JniUtil::getApkPath, std::u16string(u"x\xD800y"), "x\xEF\xBF\xBDy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Passes the address of the held string, or null to store a Java null in the field.
        jvm.setString(c.field, c.javaValue ? &*c.javaValue : nullptr);
        EXPECT_EQ(c.get(), c.expected);
    }
    // Both answers are tried, so a bridge that returned a fixed value would fail one of the
    // rounds.
    for (bool answer : {true, false}) {
        jvm.setBool("startAnswer", answer);
        EXPECT_EQ(JniUtil::startRecording("sendRecord"), answer);
        EXPECT_EQ(JniUtil::startPlayingRecord("receiveRecord2", 50), answer);
    }
}

TEST_F(JniBridge, AJavaFailureGivesTheEmptyResultAndLeavesNoExceptionPending) {
    // The field holds a real value throughout, so an empty result from getImei can only come from
    // the forced failure.
    setString("imei", u"861234567890123");
    eng::LogCapture logs;
    for (const auto& c : emptyResultCalls()) {
        SCOPED_TRACE(c.name);
        // Set anew for each entry because it covers one call only: the getImei after it has to
        // succeed.
        jvm.setBool("failNextCall", true);
        c.call();
        EXPECT_FALSE(jvm.env()->ExceptionCheck());
        EXPECT_EQ(JniUtil::getImei(), "861234567890123") << "the next call works";
    }
    // Ten failed calls give ten lines; the ten successful getImei calls in between add none.
    EXPECT_EQ(logs.count("JniUtil: the host failed while calling"), 10u);
}

TEST_F(JniBridge, TheVmOutputShowsLeakedLocalReferences) {
    // The check the next test relies on: references left behind are reported.
    std::thread([this] {
        JNIEnv* env = nullptr;
        ASSERT_EQ(jvm.vm()->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr), JNI_OK);
        // JNI guarantees room for just 16 local references unless more is requested, so 64 that
        // are never deleted are enough to draw the VM's warning.
        for (int i = 0; i < 64; ++i) env->NewStringUTF("leak");
        jvm.vm()->DetachCurrentThread();
    }).join();
    EXPECT_NE(jvm.output().find("local refs"), std::string::npos) << jvm.output();
    // The warning was provoked on purpose, so it is removed before TearDown looks for warnings.
    jvm.clearOutput();
}

TEST_F(JniBridge, TwoThousandCallsFromOneAttachedThreadLeaveNoLocalReferences) {
    setString("imei", u"861234567890123");
    // All calls share one thread that stays attached throughout, so references left behind by
    // single calls would add up instead of vanishing with a detach.
    std::thread([] {
        for (int i = 0; i < 2000; ++i) JniUtil::createDirectory("/sdcard/res/" + std::to_string(i));
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(JniUtil::getImei(), "861234567890123");
            JniUtil::startPlayingRecord("receiveRecord2", 80);
        }
    }).join();
    // 2000 directory calls plus 100 rounds of two calls each make 2200. An assertion that failed
    // in the thread would leave its lambda early and show up here as a lower count.
    EXPECT_EQ(jvm.getInt("calls"), 2200);
    EXPECT_EQ(jniWarnings(jvm.output()), "");
}

TEST_F(JniBridge, ASecondNativeThreadIsAttachedForItsCallsAndDetachedWhenItEnds) {
    setString("imei", u"861234567890123");
    // The baseline is taken before the thread exists, so the comparison at the end does not depend
    // on how many threads the VM runs for itself.
    int threadsBefore = jvm.callStaticInt("liveThreads");
    std::string seen;
    bool attachedAfterCall = false;
    std::thread([&] {
        seen = JniUtil::getImei();
        void* env = nullptr;
        // GetEnv never attaches a thread, so success means that the getImei call did so and that
        // the attachment outlasted the call.
        attachedAfterCall = jvm.vm()->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK;
        JniUtil::createDirectory("/sdcard/from-a-thread");
    }).join();
    EXPECT_EQ(seen, "861234567890123");
    EXPECT_TRUE(attachedAfterCall);
    EXPECT_EQ(jvm.getString("lastPath"), u"/sdcard/from-a-thread");
    // The join has returned, so the thread has ended and whatever it does on its way out is done
    // before this second count.
    EXPECT_EQ(jvm.callStaticInt("liveThreads"), threadsBefore) << "the thread was not detached";
}

// On the device a thread attached from native code cannot find the application's classes:
// its calls must go through the class kept from the library's load. Here that class is a
// second copy from a loader of its own, which no FindClass sees.
TEST_F(JniBridge, ANativeThreadCallsThroughTheClassKeptAtLoad) {
    JNIEnv* e = jvm.env();
    jclass fileCls = e->FindClass("java/io/File");
    jclass uriCls = e->FindClass("java/net/URI");
    jclass urlCls = e->FindClass("java/net/URL");
    jclass loaderCls = e->FindClass("java/net/URLClassLoader");
    jstring dir = e->NewStringUTF(VELMORA_JAVA_CLASSES);
    jobject file = e->NewObject(fileCls, e->GetMethodID(fileCls, "<init>", "(Ljava/lang/String;)V"), dir);
    // Each step uses the object from the one before, and JNI calls must not be made with an
    // exception pending, so every step is checked before going on.
    ASSERT_FALSE(e->ExceptionCheck());
    // For an existing directory the URI ends in a slash, and that is how URLClassLoader tells a
    // directory of classes from a jar file.
    jobject uri = e->CallObjectMethod(file, e->GetMethodID(fileCls, "toURI", "()Ljava/net/URI;"));
    ASSERT_FALSE(e->ExceptionCheck());
    jobject url = e->CallObjectMethod(uri, e->GetMethodID(uriCls, "toURL", "()Ljava/net/URL;"));
    ASSERT_FALSE(e->ExceptionCheck());
    jobjectArray urls = e->NewObjectArray(1, urlCls, url);
    // The null parent matters: with the application's loader as parent, the request would be
    // passed up and give back the class already loaded, not a second copy.
    jobject loader = e->NewObject(loaderCls, e->GetMethodID(loaderCls, "<init>", "([Ljava/net/URL;Ljava/lang/ClassLoader;)V"),
                                  urls, nullptr);
    ASSERT_FALSE(e->ExceptionCheck());
    // loadClass takes the name with dots, whereas FindClass takes it with slashes.
    jstring name = e->NewStringUTF("com.tessil.velmora.Utils");
    auto copy = static_cast<jclass>(e->CallObjectMethod(
        loader, e->GetMethodID(loaderCls, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;"), name));
    ASSERT_FALSE(e->ExceptionCheck());
    ASSERT_NE(copy, nullptr);
    jstring imei = e->NewStringUTF("kept-class-imei");
    // Each copy has static fields of its own. Giving them different values lets the returned text
    // tell which class served the call.
    e->SetStaticObjectField(copy, e->GetStaticFieldID(copy, "imei", "Ljava/lang/String;"), imei);
    setString("imei", u"found-by-name");

    JniUtil::useHostClass(e, copy);
    std::string seen;
    std::thread([&] { seen = JniUtil::getImei(); }).join();
    // Forgets the copy again; otherwise later tests would call into it while they inspect the
    // fields of the other class.
    JniUtil::useHostClass(e, nullptr);
    EXPECT_EQ(seen, "kept-class-imei");
    EXPECT_EQ(JniUtil::getImei(), "found-by-name") << "forgotten, the class is looked up again";
    // This thread is not inside a call from Java, so no return to Java frees its local references.
    // They would stay until it detached and count towards the warnings of later tests.
    for (jobject o : {static_cast<jobject>(fileCls), static_cast<jobject>(dir), file, uri, static_cast<jobject>(uriCls),
                      url, static_cast<jobject>(urlCls), static_cast<jobject>(urls), static_cast<jobject>(loaderCls),
                      loader, static_cast<jobject>(name), static_cast<jobject>(copy), static_cast<jobject>(imei)})
        e->DeleteLocalRef(o);
}

TEST_F(JniBridge, APlaybackEndedOnAHostThreadRunsItsStepsAtTheNextFrameInOrder) {
    std::vector<std::string> steps;
    // The steps write into a local vector without a lock, which works only because they run on the
    // test's own thread during a frame.
    JniUtil::setPlaybackEndSteps({[&] { steps.push_back("clear playing flag"); },
                                  [&] { steps.push_back("resume music"); },
                                  [&] { steps.push_back("speech done"); }});
    jvm.setBool("endPlaybackOnItsThread", true);
    ASSERT_TRUE(JniUtil::startPlayingRecord("receiveRecord2", 80));

    EXPECT_TRUE(steps.empty()) << "nothing may run on the host's thread";
    // The three steps travel as a single post, so the one frame below runs them all, in the order
    // given.
    EXPECT_EQ(eng::Director::getInstance()->pendingPosts(), 1u);
    eng::headless::step();
    EXPECT_EQ(steps, (std::vector<std::string>{"clear playing flag", "resume music", "speech done"}));
}

}  // namespace
