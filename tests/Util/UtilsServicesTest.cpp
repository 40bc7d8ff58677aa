// The small services of Utils: music around voice, keyboard hand-over, paths, toast, tick.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Util/Utils.h"
#include "eng/AudioEngine.h"
#include "eng/AudioRecorder.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "eng/FileUtils.h"
#include "eng/IMEDispatcher.h"
#include "eng/Log.h"
#include "eng/TempRoots.h"
#include "eng/TextField.h"
#include "support/ShownTexts.h"

namespace {
// The paused flag and the remembered text field are statics of Utils that outlive a test. They are
// cleared before and after each one, so neither an earlier test nor a later one sees a stale
// value.
class UtilsServices : public ::testing::Test {
protected:
    void SetUp() override {
        Utils::hasPausedSound = false;
        Utils::curImeDelegate = nullptr;
    }
    void TearDown() override {
        Utils::hasPausedSound = false;
        Utils::curImeDelegate = nullptr;
    }
    eng::TempRoots roots;
    eng::LogCapture log;
};
} // namespace

TEST_F(UtilsServices, PauseAndResumeMusicHappenOnceAndRestoreTheFirstSavedVolume) {
    roots.addResource("music/bg.ogg");
    auto* audio = eng::AudioEngine::getInstance();
    audio->playBackgroundMusic("music/bg.ogg", true);
    audio->setEffectsVolume(0.6f);

    // The first pause stores 0.6 and silences the effects.
    Utils::pauseMusic();
    EXPECT_EQ(audio->getRecorder()->musicState, eng::AudioRecorder::MusicState::Paused);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0);
    Utils::pauseMusic();  // would save the silenced volume
    EXPECT_EQ(log.count("pauseMusic called, but music already paused before!"), 1u);

    Utils::resumeMusic();
    EXPECT_EQ(audio->getRecorder()->musicState, eng::AudioRecorder::MusicState::Playing);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.6f);
    // The second resume finds nothing paused: it is logged, and the volume stays at 0.6.
    Utils::resumeMusic();
    EXPECT_EQ(log.count("resumeMusic called, but music already resumed before!"), 1u);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.6f);
}

TEST_F(UtilsServices, KeyboardGoesToTheLastFieldAndADestroyedFieldIsNeverCalled) {
    auto* ime = eng::IMEDispatcher::getInstance();
    eng::TextField* a = eng::TextField::create();
    eng::TextField* b = eng::TextField::create();
    // The test holds its own reference to both fields, so it decides when it lets go of each.
    a->retain();
    b->retain();
    Utils::attachWithIME(a);
    EXPECT_EQ(ime->getAttachedField(), a);
    Utils::attachWithIME(b);
    EXPECT_EQ(ime->getAttachedField(), b);
    EXPECT_FALSE(a->isAttachedWithIME());
    Utils::detachWithIME();
    EXPECT_EQ(ime->getAttachedField(), nullptr);
    // Detaching clears the dispatcher's field but leaves curImeDelegate set. That is why a field
    // can go away while Utils still remembers it, which the next steps bring about.
    EXPECT_EQ(Utils::curImeDelegate, b) << "the field stays remembered";

    Utils::attachWithIME(a);
    a->release();  // gone while remembered
    // The remembered field was released just before, so neither this call nor the attach after it
    // may call into it.
    Utils::detachWithIME();
    Utils::attachWithIME(b);
    EXPECT_EQ(ime->getAttachedField(), b);
    b->release();
}

TEST_F(UtilsServices, LocalResourcePathJoinsTheWritablePathAndTheName) {
    // The path is set without a slash at its end; the expected values show that one is put between
    // path and name, even when the name is empty.
    eng::FileUtils::getInstance()->setWritablePath(roots.root() + "files");
    EXPECT_EQ(Utils::getLocalResourcePath("sendRecord"), roots.root() + "files/sendRecord");
    EXPECT_EQ(Utils::getLocalResourcePath(""), roots.root() + "files/");
}

TEST_F(UtilsServices, ShowLogExFormatsAToastCutAtACharacterBoundary) {
    eng::Director::getInstance()->runWithScene(eng::Scene::create());
    eng::headless::step();
    // The argument itself contains % sequences. They must come out as plain text, which holds only
    // if the finished text isn't used as a format a second time.
    showLogEx("voice %d s, %s", 3, "%s%n from outside");
    EXPECT_TRUE(testsupport::shows(testsupport::toastText(), "voice 3 s, %s%n from outside"));

    // 16383 bytes is no whole number of these 4-byte characters: the last one is dropped.
    std::string face = "\xf0\x9f\x98\x80";
    std::string longText;
    while (longText.size() < 20000) longText += face;
    showLogEx("%s", longText.c_str());
    std::string shown = testsupport::toastText();
    // The shown text must reach the last whole character, so cutting much earlier would fail too.
    EXPECT_TRUE(testsupport::shows(shown, longText.substr(0, 16380)));
    EXPECT_FALSE(testsupport::shows(shown, longText.substr(0, 16384)));
}

TEST_F(UtilsServices, UptimeTicksAreMonotonicMilliseconds) {
    unsigned a = tiq_getUptime();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    unsigned b = tiq_getUptime();
    // With a = 4294967290 and b = 24 the unsigned difference is still 30. The bound lies a little
    // under the 30 ms slept to leave room for rounding.
    EXPECT_GE(b - a, 25u);  // unsigned: right across the wrap too
    // Ticks in microseconds would give about 30000 here and fail.
    EXPECT_LT(b - a, 5000u);
}
