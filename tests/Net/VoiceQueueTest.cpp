// The voice queue: which clip plays, what the host is asked, and how the end of a playback
// brings the next clip.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DesktopHost.h"
#include "HeadlessVoiceDevice.h"
#include "VoiceDevice.h"
#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_chat.h"
#include "Net/velmora_msgqueue.h"
#include "Net/velmora_shop.h"
#include "Scene/GameScene.h"
#include "Util/JniUtil.h"
#include "Util/Utils.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Ref.h"
#include "eng/Scene.h"
#include "support/TempDir.h"

namespace {

// A host player that keeps what it was asked to play: the clip file's bytes at that moment.
struct ClipPlayer : host::VoiceDevice {
    // The bytes are copied during the call because the clips go through one and the same file,
    // receiveRecord2: by the time a test looks, a later clip may have overwritten it.
    struct Play {
        std::string path;
        std::string bytes;
        int volume;
    };
    // Both pointers lead into the fixture. The host owns the player and useHost() may replace it
    // in mid-test, while the record of plays and stops has to go on.
    std::vector<Play>* plays;
    int* stops;
    int refusals;  // the first ones are refused
    ClipPlayer(std::vector<Play>* p, int* s, int refuse = 0) : plays(p), stops(s), refusals(refuse) {}
    bool startRecording(const std::string&) override { return false; }
    void stopRecording() override {}
    // The attempt is recorded before the answer is decided, so refused clips count in plays too.
    // With refusals at 1 the first call compares 1 <= 0 and refuses, the second compares 0 <= 0
    // and accepts.
    bool startPlaying(const std::string& path, int volumePercent) override {
        std::ifstream in(path, std::ios::binary);
        plays->push_back({path, std::string(std::istreambuf_iterator<char>(in), {}), volumePercent});
        return refusals-- <= 0;
    }
    void stopPlaying() override { ++*stops; }
};

// Copies the clip into memory from the game's allocator, as the message structs are. The bytes are
// not a C string: their length is passed on separately, and the extra byte only keeps the
// requested size above zero.
char* copyOf(const std::string& s) {
    auto* p = static_cast<char*>(VELMORA_MALLOC(static_cast<int>(s.size()) + 1));
    std::copy(s.begin(), s.end(), p);
    return p;
}

// Adds a world chat line with the given speech id. An empty voice becomes a null pointer with
// length 0, which makes a line that has the id but no clip; the lookup table relies on that.
void chatClip(int speechId, const std::string& voice) {
    velmora_addWorldMsg(0, 5, 2, getStringCopy("hi"), speechId, static_cast<int>(voice.size()),
                        voice.empty() ? nullptr : copyOf(voice));
}

// Adds a private message with a clip, the second place where a speech id is looked up. The struct
// and its two buffers are handed to the message queue and not touched here again.
void privateClip(int speechId, const std::string& voice) {
    auto* m = static_cast<Velmora_MessageStruct*>(VELMORA_MALLOC(sizeof(Velmora_MessageStruct)));
    m->senderId = 8;
    m->text = getStringCopy("hi");
    m->len = 2;
    m->speechId = speechId;
    m->voiceLen = static_cast<int32_t>(voice.size());
    m->voice = copyOf(voice);
    velmora_addMessage(m);
}

class VoiceQueue : public ::testing::Test {
protected:
    // Clip files are written below the writable path, so it is pointed at this test's own
    // directory. The volume of 70 is the value the first test expects the player to receive.
    void SetUp() override {
        eng::FileUtils::getInstance()->setWritablePath(dir.path() + "/");
        GlobalData::setSpeechVolumePercent(70);
        useHost(0);
    }
    // The host is reset while plays and stops still exist, since the installed ClipPlayer holds
    // pointers to them. The writable path and the paused music are global state and are put back
    // for the next test.
    void TearDown() override {
        host::DesktopHost::getInstance()->reset();
        eng::FileUtils::getInstance()->setWritablePath(previousPath);
        if (Utils::hasPausedSound) Utils::resumeMusic();
    }
    // Installs a new player with a fresh count of refusals. What earlier players recorded stays in
    // plays and stops, so a test that wants to count from zero clears them itself.
    void useHost(int refusals) {
        host::DesktopHost::getInstance()->setVoiceDevice(std::make_unique<ClipPlayer>(&plays, &stops, refusals));
    }
    std::string clipPath() const { return dir.path() + "/receiveRecord2"; }

    // This initialiser runs when the fixture is constructed, before SetUp changes the path, and so
    // keeps the value that TearDown restores.
    std::string previousPath = eng::FileUtils::getInstance()->getWritablePath();
    testsupport::TempDir dir;
    std::vector<ClipPlayer::Play> plays;
    int stops = 0;
};
} // namespace

TEST_F(VoiceQueue, TheNextQueuedClipThatExistsPlaysAtTheVoiceVolumeWithTheMusicPaused) {
    chatClip(9, "clip nine");
    // Id 7 stands in front of 9 but has no clip. One call of playNewSpeech has to drop it and go
    // on to 9, which leaves the queue empty.
    addNewSpeechId(7);  // no clip anywhere
    addNewSpeechId(9);
    playNewSpeech();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].path, clipPath());
    EXPECT_EQ(plays[0].bytes, "clip nine");
    EXPECT_EQ(plays[0].volume, 70);
    EXPECT_TRUE(isPlayingSpeech);
    EXPECT_TRUE(Utils::hasPausedSound);
    EXPECT_EQ(velmora_getSpeechIdCount(), 0) << "7 was dropped";
}

TEST_F(VoiceQueue, WhichClipASpeechIdPlays) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool plays;
        const char* bytes;
    } cases[] = {
        {"the chat line's clip beats the private message's", [] { privateClip(5, "private"); chatClip(5, "chat"); },
         true, "chat"},
        {"the first chat line with the id", [] { chatClip(5, "first"); chatClip(5, "second"); }, true, "first"},
        {"a line without voice is passed over", [] { chatClip(5, ""); chatClip(5, "voiced"); }, true, "voiced"},
        {"a private message when no line has it", [] { chatClip(5, ""); privateClip(5, "private"); }, true,
         "private"},
        {"no clip anywhere", [] { chatClip(6, "other"); }, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Chat lines and private messages are both emptied before each row, because a clip left
        // over with id 5 would be found in place of the row's own.
        velmora_chat_deinit();
        velmora_msgqueue_deinit();
        plays.clear();
        c.setUp();
        EXPECT_EQ(playSpeechById(5), c.plays);
        ASSERT_EQ(plays.size(), c.plays ? 1u : 0u);
        if (c.plays) {
            EXPECT_EQ(plays[0].bytes, c.bytes);
            // A clip that plays leaves the music paused, so it is resumed before the next row. For
            // the row that plays nothing, the check below shows that the music was not paused or
            // was brought back.
            Utils::resumeMusic();
        }
        EXPECT_FALSE(Utils::hasPausedSound);
    }
}

TEST_F(VoiceQueue, APlayingOrHeldClipKeepsTheQueueWaiting) {
    chatClip(1, "one");
    addNewSpeechId(1);
    // Sets the flag by hand, as if a clip were in progress. playNewSpeech then has to leave
    // without taking an id, so 1 is still there to be popped and the next pop returns -1.
    isPlayingSpeech = true;
    playNewSpeech();
    EXPECT_TRUE(plays.empty());
    EXPECT_EQ(velmora_getSpeechIdCount(), 1);
    EXPECT_EQ(popSpeechId(), 1);
    EXPECT_EQ(popSpeechId(), -1) << "an empty queue";
}

TEST_F(VoiceQueue, ARefusedOrUnwrittenClipLeavesTheMusicAsItWasAndTheNextIsTried) {
    useHost(1);
    chatClip(1, "one");
    chatClip(2, "two");
    addNewSpeechId(1);
    addNewSpeechId(2);
    playNewSpeech();
    // Two entries, since the player records refused attempts as well: clip one was offered once
    // and refused, then clip two was accepted.
    ASSERT_EQ(plays.size(), 2u) << "the refused clip is not retried, the next one is";
    EXPECT_EQ(plays[1].bytes, "two");
    EXPECT_TRUE(isPlayingSpeech);

    // Only refusals: nothing plays, nothing is held, the music comes back.
    Utils::resumeMusic();
    isPlayingSpeech = false;
    // The player refuses more often than there are clips queued, so the single id is used up
    // without a play. The flag has to stay false, because a true flag makes playNewSpeech wait.
    useHost(5);
    addNewSpeechId(1);
    playNewSpeech();
    EXPECT_FALSE(isPlayingSpeech) << "a refusal does not leave the queue stuck";
    EXPECT_FALSE(Utils::hasPausedSound);

    // Music the background had paused stays paused after a refusal.
    Utils::pauseMusic();
    EXPECT_FALSE(playSpeechById(1));
    EXPECT_TRUE(Utils::hasPausedSound);
    Utils::resumeMusic();

    // The clip file cannot be written: nothing is asked of the host.
    useHost(0);
    plays.clear();
    // A directory under the clip file's name makes opening it for writing fail. The player would
    // accept now, so the false result can only come from the file that could not be written.
    std::filesystem::remove(clipPath());
    std::filesystem::create_directory(clipPath());
    EXPECT_FALSE(playSpeechById(1));
    EXPECT_TRUE(plays.empty());
    EXPECT_FALSE(Utils::hasPausedSound);
}

TEST_F(VoiceQueue, TheEndOfAPlaybackActsAtTheNextFrameAndTheNextClipAtTheOneSecondLoop) {
    // The headless device: a 16-byte clip lasts 10 ms, and it reports the end on its thread.
    auto device = std::make_unique<host::HeadlessVoiceDevice>(
        [] { Java_com_tessil_velmora_Utils_deleteRecord(nullptr, nullptr); }, 1600);
    // Ownership moves to the host on the next line; this pointer stays usable until the host drops
    // the device, which happens in TearDown.
    host::HeadlessVoiceDevice* voice = device.get();
    host::DesktopHost::getInstance()->setVoiceDevice(std::move(device));
    eng::RefPtr<GameScene> scene(GameScene::create());
    eng::Director::getInstance()->runWithScene(scene->getScene());
    Utils::initPlatformServices();
    chatClip(1, std::string(16, 'a'));
    // The second clip lasts 20 s of real time, so that it is still playing however slowly
    // the machine steps the game clock through the next second.
    chatClip(2, std::string(32000, 'b'));
    addNewSpeechId(1);
    addNewSpeechId(2);
    playNewSpeech();
    ASSERT_TRUE(isPlayingSpeech);
    // Waits in real time, at most 200 times 5 ms, without running a frame. The device reports the
    // end on its own thread meanwhile, so the check that follows shows that the report alone
    // changes no game state.
    for (int i = 0; i < 200 && voice->isPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(voice->isPlaying());
    EXPECT_TRUE(isPlayingSpeech) << "nothing changes before the next frame";
    // This frame carries out the posted end: the playing flag falls, the music resumes and the
    // scene's speechDone is raised. The queue is left alone, because fetching the next clip
    // belongs to the one-second loop.
    eng::headless::step();
    EXPECT_FALSE(isPlayingSpeech);
    EXPECT_FALSE(Utils::hasPausedSound) << "the music is back";
    EXPECT_EQ(scene->speechDone, 1);
    EXPECT_EQ(velmora_getSpeechIdCount(), 1) << "the next clip waits for the loop";
    // A little more than one second of game time, enough for the loop to run once. It takes
    // speechDone back to 0 and starts clip 2, the last one in the queue.
    eng::headless::advance(1.05f);
    EXPECT_EQ(scene->speechDone, 0);
    EXPECT_EQ(velmora_getSpeechIdCount(), 0);
    EXPECT_TRUE(isPlayingSpeech);
    EXPECT_TRUE(voice->isPlaying());
    int started = 0;
    for (const auto& call : voice->calls()) started += call.what == "startPlaying";
    EXPECT_EQ(started, 2);
}

TEST_F(VoiceQueue, PauseHoldsPlaybackAndResumePlaysTheNextClip) {
    chatClip(3, "three");
    addNewSpeechId(3);
    // Pausing sets isPlayingSpeech although nothing was playing, and that keeps playNewSpeech from
    // taking the queued id. resumeSpeech lifts the hold and fetches the next clip itself, with no
    // further call needed.
    pauseSpeech();
    EXPECT_EQ(stops, 1) << "the host's player is stopped";
    EXPECT_TRUE(isPlayingSpeech);
    playNewSpeech();
    EXPECT_TRUE(plays.empty()) << "held";
    resumeSpeech();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].bytes, "three");
    EXPECT_TRUE(isPlayingSpeech);
}

TEST_F(VoiceQueue, ReturningToLoginClearsTheQueueThePlayingFlagAndTheShop) {
    eng::Director::getInstance()->runWithScene(eng::Scene::create());
    chatClip(3, "three");
    addNewSpeechId(3);
    // Two ids are queued but only 3 has a clip, so the queue has to be emptied outright and not
    // merely played through. A roll message and shop data are added to show that they go as well.
    addNewSpeechId(4);
    velmora_addRollMsg(1, getStringCopy("r"));
    isPlayingSpeech = true;
    velmora_shopData.title = getStringCopy("title");
    velmora_shopData.money = 5;
    returnLogin();
    EXPECT_EQ(velmora_getSpeechIdCount(), 0);
    EXPECT_EQ(velmora_getRollMsgCount(), 0);
    EXPECT_EQ(velmora_getWorldMsgCount(), 0);
    EXPECT_FALSE(isPlayingSpeech) << "the next session's voice is not left off";
    EXPECT_EQ(velmora_shopData.title, nullptr);
    EXPECT_EQ(velmora_shopData.money, 0);
    eng::headless::step();
}

// A playback may end on the device's own thread, which then raises the map scene's pending
// flag while the main thread's one-second loop reads and clears it. Every raise is taken
// once: each brings exactly the next clip.
TEST_F(VoiceQueue, APendingFlagRaisedOnTheDeviceThreadIsTakenOnceByTheLoop) {
    eng::RefPtr<GameScene> scene(GameScene::create());
    eng::Director::getInstance()->runWithScene(scene->getScene());
    // Eleven clips are queued: playNewSpeech starts clip 0, and each of the ten raised flags
    // brings one more, so exactly 11 plays are expected in the end.
    constexpr int kHandOffs = 10;
    for (int id = 0; id <= kHandOffs; ++id) {
        chatClip(id, "clip " + std::to_string(id));
        addNewSpeechId(id);
    }
    playNewSpeech();
    ASSERT_EQ(plays.size(), 1u);
    std::atomic<int> raised{0};
    // The thread touches only speechDone and the atomic counter. The queue, plays and
    // isPlayingSpeech stay with the main thread, so the flag is the only thing handed across.
    std::thread device([&] {
        for (int i = 0; i < kHandOffs; ++i) {
            scene->speechDone = true;
            ++raised;
            // The next end comes once the loop has taken this one.
            for (int wait = 0; wait < 2000 && scene->speechDone; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Each turn advances one second of game time in half-second steps, enough for the loop to look
    // at the flag. The limit of 400 turns ends the test with a failed count, not a hang, if a
    // raise is lost.
    for (int tick = 0; tick < 400 && plays.size() < kHandOffs + 1u; ++tick) {
        isPlayingSpeech = false;  // the end's other steps, posted to this thread
        eng::headless::advance(1.0f, 0.5f);
        if (raised < kHandOffs) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread uses the scene, so it has to finish before the scene is replaced. The two extra
    // seconds afterwards let the loop take a raise that might still be pending.
    device.join();
    isPlayingSpeech = false;
    eng::headless::advance(2.0f, 0.5f);
    ASSERT_EQ(plays.size(), kHandOffs + 1u);
    for (int id = 0; id <= kHandOffs; ++id) EXPECT_EQ(plays[static_cast<size_t>(id)].bytes, "clip " + std::to_string(id));
    EXPECT_FALSE(scene->speechDone);
    EXPECT_EQ(velmora_getSpeechIdCount(), 0);
    Utils::resumeMusic();
    eng::Director::getInstance()->replaceScene(eng::Scene::create());
    eng::headless::step();
}
