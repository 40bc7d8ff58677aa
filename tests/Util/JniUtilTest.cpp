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

class JniUtilDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Director::getInstance();  // this thread is the main thread
        eng::FileUtils::getInstance()->setWritablePath(dir.path());
        JniUtil::setPlaybackEndSteps({[this] { steps.push_back("clear playing flag"); },
                                      [this] { steps.push_back("resume music"); },
                                      [this] { steps.push_back("speech done"); }});
    }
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
    setenv("VELMORA_IMEI", "861234567890123", 1);
    EXPECT_EQ(JniUtil::getImei(), "861234567890123");
    EXPECT_EQ(JniUtil::getImsi(), "");
    EXPECT_EQ(JniUtil::getSDPath(), dir.path() + "/");
    EXPECT_EQ(JniUtil::getApkPath(), dir.path() + "/velmora.apk");
    JniUtil::createDirectory(dir.file("res/ui"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("res/ui")));

    auto device = std::make_unique<host::HeadlessVoiceDevice>([] {});
    auto* voice = device.get();
    host::DesktopHost::getInstance()->setVoiceDevice(std::move(device));
    std::ofstream(dir.file("receiveRecord2")) << "clip";
    EXPECT_TRUE(JniUtil::startRecording(dir.file("sendRecord")));
    JniUtil::stopRecording();
    EXPECT_TRUE(JniUtil::startPlayingRecord(dir.file("receiveRecord2"), 80));
    JniUtil::stopPlayingRecord();
    EXPECT_FALSE(JniUtil::startPlayingRecord(dir.file("missing"), 80));
    using Call = host::HeadlessVoiceDevice::Call;
    EXPECT_EQ(voice->calls(), (std::vector<Call>{{"startRecording", dir.file("sendRecord"), 0},
                                                 {"stopRecording", "", 0},
                                                 {"startPlaying", dir.file("receiveRecord2"), 80},
                                                 {"stopPlaying", "", 0},
                                                 {"startPlaying", dir.file("missing"), 80}}));
}

TEST_F(JniUtilDesktop, APlaybackEndFromAnotherThreadChangesNothingUntilTheNextFrame) {
    std::thread([] { Java_com_tessil_velmora_Utils_deleteRecord(nullptr, nullptr); }).join();
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(eng::Director::getInstance()->pendingPosts(), 1u);
    eng::headless::step();
    EXPECT_EQ(steps, kAllSteps);
    eng::headless::step();
    EXPECT_EQ(steps.size(), 3u) << "the steps run once";
}

TEST_F(JniUtilDesktop, StepsNobodyWiredOnlyLog) {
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
    JniUtil::setPlaybackEndSteps({[this, label] {
                                      JniUtil::setPlaybackEndSteps({[this] { steps.push_back("rewired"); }, {}, {}});
                                      steps.push_back(*label);
                                  },
                                  [this] { steps.push_back("resume music"); },
                                  [this] { steps.push_back("speech done"); }});
    label.reset();
    Java_com_tessil_velmora_Utils_deleteRecord(nullptr, nullptr);
    eng::headless::step();
    EXPECT_EQ(steps, kAllSteps) << "one playback end runs one set of steps";
    Java_com_tessil_velmora_Utils_deleteRecord(nullptr, nullptr);
    eng::headless::step();
    EXPECT_EQ(steps.back(), "rewired");
}

TEST_F(JniUtilDesktop, TheHeadlessPlaybackEndTakesTheSameRoad) {
    host::DesktopHost::getInstance()->reset();  // the default device, wired to deleteRecord
    std::ofstream(dir.file("receiveRecord2")) << std::string(16, '\0');  // 10 ms
    ASSERT_TRUE(JniUtil::startPlayingRecord(dir.file("receiveRecord2"), 80));
    ASSERT_TRUE(eng::Director::getInstance()->waitForPost(10000));
    EXPECT_TRUE(steps.empty());
    eng::headless::step();
    EXPECT_EQ(steps, kAllSteps);
}

}  // namespace
