// Audio state through the recorder backend, and the armature stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eng/Armature.h"
#include "eng/ArmatureDataManager.h"
#include "eng/AudioEngine.h"
#include "eng/AudioRecorder.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Renderer.h"
#include "eng/Scene.h"
#include "eng/TempRoots.h"

using namespace eng;

namespace {
// The engine is one shared instance, so what a test plays or sets stays in it until something
// resets it.
AudioEngine* audio() { return AudioEngine::getInstance(); }
using MusicState = AudioRecorder::MusicState;
} // namespace

// Each case replays a string of operations on a fresh engine, then compares two views of the
// result: what the engine reports and what the recorder backend was told. The case p, a, a, r ends
// in Playing, which shows that a second pause does not lose the paused state that resume needs.
TEST(AudioMusic, StateFollowsPlayPauseResumeStop) {
    TempRoots roots;
    std::string music = roots.addResource("music/music1.mp3");
    const struct {
        const char* name;
        std::vector<char> ops;  // p = play (loop), a = pause, r = resume, s = stop
        bool playing;
        MusicState backend;
    } cases[] = {
        {"play", {'p'}, true, MusicState::Playing},
        {"pause", {'p', 'a'}, false, MusicState::Paused},
        {"resume", {'p', 'a', 'r'}, true, MusicState::Playing},
        {"stop", {'p', 's'}, false, MusicState::Stopped},
        {"resume of stopped music does nothing", {'p', 's', 'r'}, false, MusicState::Stopped},
        {"pause of paused music does nothing", {'p', 'a', 'a', 'r'}, true, MusicState::Playing},
        {"pause without music does nothing", {'a', 'r'}, false, MusicState::Stopped},
        {"stopped music may be paused no more", {'s', 'a'}, false, MusicState::Stopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, music left by the previous case would still be there for the cases that
        // begin with a pause or a stop, which expect Stopped.
        audio()->reset();
        for (char op : c.ops) {
            if (op == 'p') audio()->playBackgroundMusic("music/music1.mp3", true);
            if (op == 'a') audio()->pauseBackgroundMusic();
            if (op == 'r') audio()->resumeBackgroundMusic();
            if (op == 's') audio()->stopBackgroundMusic();
        }
        AudioRecorder* rec = audio()->getRecorder();
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(audio()->isBackgroundMusicPlaying(), c.playing);
        EXPECT_EQ(rec->musicState, c.backend);
        // Cases that never play leave the recorder without a path or loop flag to compare. The
        // recorder holds the full path that addResource returned, not the relative name handed to
        // the play call.
        if (c.ops.front() == 'p') {
            EXPECT_EQ(rec->musicPath, music);
            EXPECT_TRUE(rec->musicLoop);
        }
    }
}

// The two calls differ in their loop flag, false for the known file and true for the missing one,
// so musicLoop still being false proves that the failed call changed nothing in the backend.
TEST(AudioMusic, UnknownFileIsLoggedAndTheCurrentMusicGoesOn) {
    TempRoots roots;
    roots.addResource("music/music1.mp3");
    audio()->playBackgroundMusic("music/music1.mp3", false);
    LogCapture log;
    audio()->playBackgroundMusic("music/missing.mp3", true);
    EXPECT_TRUE(log.contains("music/missing.mp3"));
    AudioRecorder* rec = audio()->getRecorder();
    EXPECT_EQ(rec->musicPlayed.size(), 1u);
    EXPECT_FALSE(rec->musicLoop);
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
}

TEST(AudioEffects, EveryCallIsRecordedWithItsArgumentsAndAnId) {
    TempRoots roots;
    std::string hit = roots.addResource("sound/hit.mp3");
    // Called with the path alone so that the checks on fx[0] pin the defaults: no loop, pitch 1,
    // pan 0, gain 1.
    unsigned a = audio()->playEffect("sound/hit.mp3");
    unsigned b = audio()->playEffect("sound/hit.mp3", true, 1.5f, -0.5f, 0.25f);
    LogCapture log;
    // Id 0 is the failure value, which is why a real effect must have an id other than 0.
    unsigned none = audio()->playEffect("sound/none.mp3");
    EXPECT_EQ(none, 0u);
    EXPECT_TRUE(log.contains("sound/none.mp3"));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);

    const auto& fx = audio()->getRecorder()->effects;
    // An assertion rather than an expectation, because the lines below index both elements.
    ASSERT_EQ(fx.size(), 2u) << "the unknown file never reached the backend";
    EXPECT_EQ(fx[0].id, a);
    EXPECT_EQ(fx[0].path, hit);
    EXPECT_FALSE(fx[0].loop);
    EXPECT_EQ(fx[0].pitch, 1.0f);
    EXPECT_EQ(fx[0].pan, 0.0f);
    EXPECT_EQ(fx[0].gain, 1.0f);
    EXPECT_EQ(fx[1].id, b);
    EXPECT_TRUE(fx[1].loop);
    EXPECT_EQ(fx[1].pitch, 1.5f);
    EXPECT_EQ(fx[1].pan, -0.5f);
    EXPECT_EQ(fx[1].gain, 0.25f);
}

TEST(AudioEffects, VolumeIsClampedAndItsHistoryKept) {
    // Relies on the volume still being at its default of 1 when the test begins.
    EXPECT_EQ(audio()->getEffectsVolume(), 1.0f);
    // Saving the volume, then muting, as the settings screen does.
    float saved = audio()->getEffectsVolume();
    audio()->setEffectsVolume(0);
    audio()->setEffectsVolume(2.0f);
    audio()->setEffectsVolume(-1.0f);
    audio()->setEffectsVolume(0.5f);
    EXPECT_EQ(audio()->getEffectsVolume(), 0.5f);
    // One entry per set call, holding the value after clamping to the range 0 to 1: 0 stays 0, 2
    // becomes 1, -1 becomes 0 and 0.5 stays. The starting volume of 1 is not part of the history.
    EXPECT_EQ(audio()->getRecorder()->effectsVolumeHistory, (std::vector<float>{0, 1, 0, 0.5f}));
    EXPECT_EQ(saved, 1.0f);
}

namespace {
// Creates the three files that loadBone names for the same bone, so the two helpers must keep the
// same folder and extensions.
void addBone(TempRoots& roots, const std::string& name) {
    for (const char* ext : {".png", ".plist", ".xml"}) roots.addResource("bone/" + name + ext);
}
void loadBone(const std::string& name) {
    ArmatureDataManager::getInstance()->addArmatureFileInfo("bone/" + name + ".png", "bone/" + name + ".plist",
                                                            "bone/" + name + ".xml");
}
} // namespace

// Creation looks up a name that must have been loaded before. Loading the same bone twice leaves a
// single entry, listed under its .xml path, and a loaded "yuguai" does not make "findroad"
// available.
TEST(Armature, LoadedOncePerPathAndCreatedByName) {
    TempRoots roots;
    addBone(roots, "yuguai");
    LogCapture log;
    EXPECT_EQ(Armature::create("yuguai"), nullptr);
    EXPECT_TRUE(log.contains("\"yuguai\" is not loaded"));
    loadBone("yuguai");
    loadBone("yuguai");
    EXPECT_EQ(ArmatureDataManager::getInstance()->getLoadedFiles(), (std::vector<std::string>{"bone/yuguai.xml"}));
    EXPECT_NE(Armature::create("yuguai"), nullptr);
    EXPECT_EQ(Armature::create("findroad"), nullptr);
}

// Only the .plist is absent at first, so one missing file out of three is enough to refuse the
// load. After addBone supplies it, the same load call must succeed.
TEST(Armature, MissingFilesLoadNothing) {
    TempRoots roots;
    roots.addResource("bone/findroad.png");
    roots.addResource("bone/findroad.xml");
    LogCapture log;
    loadBone("findroad");
    EXPECT_TRUE(log.contains("\"bone/findroad.plist\" not found"));
    EXPECT_EQ(Armature::create("findroad"), nullptr);
    addBone(roots, "findroad");
    loadBone("findroad");
    EXPECT_NE(Armature::create("findroad"), nullptr) << "a failed load is not remembered as done";
}

TEST(Armature, IsANodeThatRecordsItsMovement) {
    TempRoots roots;
    addBone(roots, "findroad");
    loadBone("findroad");
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    Armature* a = Armature::create("findroad");
    ASSERT_NE(a, nullptr);
    a->setAnchorPoint(Vec2(0.5f, 0.5f));
    a->setPosition(-30, 60);
    s->addChild(a, 100, 1000);
    // Creating an armature and adding it to the scene starts no movement; playWithIndex does.
    EXPECT_FALSE(a->getAnimation()->isPlaying());
    a->getAnimation()->playWithIndex(0);
    a->getAnimation()->setSpeedScale(0.5f);
    headless::step();

    ArmatureAnimation* anim = a->getAnimation();
    EXPECT_TRUE(anim->isPlaying());
    EXPECT_EQ(anim->getMovementIndex(), 0);
    // Looping was not asked for: playing by index alone gives a looping movement here.
    EXPECT_TRUE(anim->isLooping());
    EXPECT_EQ(anim->getSpeedScale(), 0.5f);
    EXPECT_EQ(s->getChildByTag(1000), a);
    // The step above drew the frame, so the renderer's records must hold an entry that matches
    // both this node and the armature's name.
    bool drawn = false;
    for (const auto& r : Director::getInstance()->getRenderer().records())
        if (r.node == a && r.what == "findroad") drawn = true;
    EXPECT_TRUE(drawn);
}
