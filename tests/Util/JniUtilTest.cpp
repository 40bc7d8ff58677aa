// The bridge in a process without a Java VM (the desktop client): the desktop host
// answers, and the end of a playback reaches the game at the next frame.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "DesktopHost.h"
#include "HeadlessVoiceDevice.h"
#include "Util/JniUtil.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "support/TempDir.h"

namespace {

// Fixture that records the playback-end steps by name in the order they run, with a temporary
// directory as the writable path.
class JniUtilDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Director::getInstance();  // this thread is the main thread
        eng::FileUtils::getInstance()->setWritablePath(dir.path());
        JniUtil::setPlaybackEndSteps({[this] { steps.push_back("clear playing flag"); },
                                      [this] { steps.push_back("resume music"); },
                                      [this] { steps.push_back("speech done"); }});
    }
    // The steps capture this fixture, while JniUtil keeps them beyond a single test. Clearing them
    // here prevents a later playback end from writing into a destroyed object. The environment
    // variable is process-wide as well.
    void TearDown() override {
        JniUtil::setPlaybackEndSteps({});
        unsetenv("VELMORA_IMEI");
    }
    const std::vector<std::string> kAllSteps{"clear playing flag", "resume music", "speech done"};
    testsupport::TempDir dir;
    std::vector<std::string> steps;
};

TEST_F(JniUtilDesktop, WithoutAJavaVmTheDesktopHostAnswers) {
    ASSERT_FALSE(JniUtil::hasJavaVM());
    // The desktop host takes the IMEI from this variable. Nothing is set for the IMSI, which comes
    // back empty, and both paths are derived from the writable path given in SetUp().
    setenv("VELMORA_IMEI", "861234567890123", 1);
    EXPECT_EQ(JniUtil::getImei(), "861234567890123");
    EXPECT_EQ(JniUtil::getImsi(), "");
    EXPECT_EQ(JniUtil::getSDPath(), dir.path() + "/");
    EXPECT_EQ(JniUtil::getApkPath(), dir.path() + "/velmora.apk");
    JniUtil::createDirectory(dir.file("res/ui"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("res/ui")));

    // The device gets a callback that does nothing, so a playback here does not lead to the
    // fixture's steps.
    auto device = std::make_unique<host::HeadlessVoiceDevice>([] {});
    // The host takes ownership in the move below, so this plain pointer is valid just as long as
    // the host keeps the device.
    auto* voice = device.get();
    host::DesktopHost::getInstance()->setVoiceDevice(std::move(device));
    std::ofstream(dir.file("receiveRecord2")) << "clip";
    EXPECT_TRUE(JniUtil::startRecording(dir.file("sendRecord")));
    JniUtil::stopRecording();
    EXPECT_TRUE(JniUtil::startPlayingRecord(dir.file("receiveRecord2"), 80));
    JniUtil::stopPlayingRecord();
    EXPECT_FALSE(JniUtil::startPlayingRecord(dir.file("missing"), 80));
    using Call = host::HeadlessVoiceDevice::Call;
    // The device notes a call even when it cannot carry it out: the missing file is in the list
    // although startPlayingRecord() returned false. Calls without a path or number are noted with
    // "" and 0.
    EXPECT_EQ(voice->calls(), (std::vector<Call>{{"startRecording", dir.file("sendRecord"), 0},
                                                 {"stopRecording", "", 0},
                                                 {"startPlaying", dir.file("receiveRecord2"), 80},
                                                 {"stopPlaying", "", 0},
                                                 {"startPlaying", dir.file("missing"), 80}}));
}

TEST_F(JniUtilDesktop, APlaybackEndFromAnotherThreadChangesNothingUntilTheNextFrame) {
    // The join makes sure the call from the other thread has finished, so the checks below see its
    // final effect: one post in the queue and no step run. The entry point is called with null JNI
    // arguments, as there is no VM to supply them.
    std::thread([] { Java_com_tessil_velmora_Utils_deleteRecord(nullptr, nullptr); }).join();
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(eng::Director::getInstance()->pendingPosts(), 1u);
    // One frame runs the queued post on this thread, and with it the three steps in order.
    eng::headless::step();
    EXPECT_EQ(steps, kAllSteps);
    eng::headless::step();
    EXPECT_EQ(steps.size(), 3u) << "the steps run once";
}

TEST_F(JniUtilDesktop, StepsNobodyWiredOnlyLog) {
    // Just the middle step is set. The empty functions on both sides must be skipped with a log
    // line, and must not keep the wired step from running.
    JniUtil::setPlaybackEndSteps({{}, [this] { steps.push_back("resume music"); }, {}});
    eng::LogCapture logs;
    Java_com_tessil_velmora_Utils_deleteRecord(nullptr, nullptr);
    eng::headless::step();
    EXPECT_EQ(steps, std::vector<std::string>{"resume music"});
    EXPECT_TRUE(logs.contains("nothing wired to clearing the playing flag"));
    EXPECT_TRUE(logs.contains("nothing wired to the map scene's speech-done flag"));
}

TEST_F(JniUtilDesktop, AStepThatReplacesTheStepsFinishesWithTheOnesItWasCalledWith) {
    // The step owns what it captured; rewiring the steps mid-call must not free it.
    auto label = std::make_shared<std::string>("clear playing flag");
    // The first step replaces the whole set while it is itself running, then reads its captured
    // label. If the replacement destroyed the running function, the read of the label would touch
    // freed memory.
    JniUtil::setPlaybackEndSteps({[this, label] {
                                      JniUtil::setPlaybackEndSteps({[this] { steps.push_back("rewired"); }, {}, {}});
                                      steps.push_back(*label);
                                  },
                                  [this] { steps.push_back("resume music"); },
                                  [this] { steps.push_back("speech done"); }});
    // Gives up the test's own share of the text, leaving the step's capture to keep it alive.
    // Without this line the label would survive a wrongly destroyed step and the test would prove
    // nothing.
    label.reset();
    Java_com_tessil_velmora_Utils_deleteRecord(nullptr, nullptr);
    eng::headless::step();
    EXPECT_EQ(steps, kAllSteps) << "one playback end runs one set of steps";
    // The second playback end uses the set installed during the first. That set has one wired
    // step, so "rewired" is the last entry.
    Java_com_tessil_velmora_Utils_deleteRecord(nullptr, nullptr);
    eng::headless::step();
    EXPECT_EQ(steps.back(), "rewired");
}

TEST_F(JniUtilDesktop, TheHeadlessPlaybackEndTakesTheSameRoad) {
    host::DesktopHost::getInstance()->reset();  // the default device, wired to deleteRecord
    std::ofstream(dir.file("receiveRecord2")) << std::string(16, '\0');  // 10 ms
    ASSERT_TRUE(JniUtil::startPlayingRecord(dir.file("receiveRecord2"), 80));
    // Playback ends on its own after the short clip, so the test waits for the post to arrive.
    // Waiting does not run it, which is why the steps are still empty until the next frame.
    ASSERT_TRUE(eng::Director::getInstance()->waitForPost(10000));
    EXPECT_TRUE(steps.empty());
    eng::headless::step();
    EXPECT_EQ(steps, kAllSteps);
}

}  // namespace

// ---- the bridge's text conversions ----------------------------------------------------------

#include "Util/JniText.h"

// Each byte that cannot be part of a valid sequence becomes its own U+FFFD, so a four-byte form
// above the limit gives four of them, and decoding resumes at the next byte. A valid code point
// above U+FFFF is split: U+1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D give D83D and
// lower ten bits 0x200 give DE00.
TEST(JniText, Utf8ToJavaStringsKeepsTextAndReplacesEachBadByte) {
    struct Case {
        const char* name;
        std::string utf8;
        // Texts with a NUL inside are built with an explicit length, since construction from a
        // plain literal would stop at the NUL.
        std::u16string utf16;
    } cases[] = {
        {"ascii", "abc", u"abc"},
        {"empty", "", u""},
        {"a NUL inside stays one unit", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"chinese", "你好", u"你好"},
        {"outside the basic plane becomes a pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"sequence cut short at the end", "x\xF0\x9F", u"x\uFFFD\uFFFD"},
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"lead byte without continuation", "\xC3(", u"\uFFFD("},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"five-byte lead", "\xF8\x88", u"\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jnitext::toUtf16(c.utf8), c.utf16);
    }
}

// A high surrogate counts as half of a pair only if a low one follows directly. In D800 D800 DC00
// the first is therefore replaced by EF BF BD, the UTF-8 form of U+FFFD, and the other two join to
// U+10000, written F0 90 80 80. A reversed pair gives two replacements.
TEST(JniText, JavaStringsToUtf8KeepPairsAndReplaceUnpairedSurrogates) {
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {"ascii", u"abc", "abc"},
        {"chinese", u"世界", "世界"},
        {"a pair is one code point", u"\xD83D\xDE00!", "\xF0\x9F\x98\x80!"},
        {"a NUL inside stays", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"high surrogate at the end", u"a\xD800", "a\xEF\xBF\xBD"},
        {"low surrogate alone", u"\xDC00z", "\xEF\xBF\xBDz"},
        {"two highs then a low: the second pairs", u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        {"reversed pair", u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jnitext::toUtf8(c.utf16), c.utf8);
    }
}
