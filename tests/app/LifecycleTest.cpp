/*
 * Takes the application from its launch through background, foreground and voice callbacks to the
 * return to login and the exit, and checks what each step leaves behind. Much of that state is
 * shared by the whole process: the director, the sound, the voice device, the connection, the
 * world and the session's tables. Several tests therefore reset the director or host and clear
 * what they filled. Work handed to the frame loop is seen after eng::headless::step(), network
 * results after pumping frames until a condition holds. A loopback peer plays the server and
 * records what it receives.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "DesktopHost.h"
#include "HeadlessVoiceDevice.h"
#include "VoiceDevice.h"
#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Net/velmora_chat.h"
#include "NativeEntry.h"
#include "Net/NetManager.h"
#include "Scene/GameScene.h"
#include "Scene/MainSceneLayer.h"
#include "Scene/PackageLayer.h"
#include "Net/velmora_item.h"
#include "Net/velmora_shop.h"
#include "Tlv/Tlv_Node.h"
#include "support/WireBytes.h"
#include "Util/JniUtil.h"
#include "Util/Utils.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/AudioEngine.h"
#include "eng/Ref.h"
#include "eng/TempRoots.h"
#include "eng/Scene.h"
#include "eng/View.h"
#include "support/AllocationReport.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"

namespace {

eng::Director* director() { return eng::Director::getInstance(); }

// The layer is looked up by its tag and then checked by type. No running scene, no such child or a
// child of another type all give false.
bool showsStartScreen() {
    eng::Scene* s = director()->getRunningScene();
    return s && dynamic_cast<MainSceneLayer*>(s->getChildByTag(MAIN_SCENE_TAG)) != nullptr;
}

TEST(Lifecycle, StartSetsTheFrameAndDesignAndShowsTheStartScreen) {
    // The scale is the frame's width over the design's 960, so 1280 gives 4/3. The visible height
    // is the frame's height divided by it: 720 gives 540, 800 gives 600.
    struct Case { float w, h; float visibleHeight, scale; };
    for (const Case& c : {Case{1280, 720, 540, 4.0f / 3}, Case{1280, 800, 600, 4.0f / 3}}) {
        SCOPED_TRACE(c.h);
        director()->reset();
        director()->getView()->setFrameSize(c.w, c.h);
        AppDelegate app;
        ASSERT_TRUE(app.applicationDidFinishLaunching());
        EXPECT_FLOAT_EQ(director()->getAnimationInterval(), 1.0f / 60);
        EXPECT_EQ(director()->getVisibleSize(), eng::Size(960, c.visibleHeight));
        EXPECT_FLOAT_EQ(director()->getView()->getScaleX(), c.scale);
        // The start screen is looked for after one frame has run.
        eng::headless::step();
        EXPECT_TRUE(showsStartScreen());
    }
}

// Going away and coming back touch the background music only: the effects volume and
// the hold a voice clip puts on the sound stay as the voice playback left them.
TEST(Lifecycle, BackgroundAndForegroundPauseAndResumeOnlyTheMusic) {
    struct Case {
        const char* name;
        bool clipHoldsTheSound;  // a voice clip paused the music and silenced the effects
    };
    for (const Case& c : {Case{"no clip playing", false}, Case{"a clip holds the sound", true}}) {
        SCOPED_TRACE(c.name);
        director()->reset();
        eng::TempRoots roots;
        roots.addResource("music/music1.mp3");
        AppDelegate app;
        ASSERT_TRUE(app.applicationDidFinishLaunching());
        auto device = std::make_unique<host::HeadlessVoiceDevice>(nullptr);
        // The host takes ownership of the device, so this plain pointer is kept for reading the
        // recorded calls. It may be used only while the host still holds the device.
        host::HeadlessVoiceDevice* voice = device.get();
        host::DesktopHost::getInstance()->setVoiceDevice(std::move(device));
        auto* audio = eng::AudioEngine::getInstance();
        audio->playBackgroundMusic("music/music1.mp3", true);
        audio->setEffectsVolume(0.75f);
        // This stops the music, sets the effects to 0 and raises hasPausedSound. A trip to the
        // background must leave the last two as they are, or the later resumeMusic would have
        // nothing to restore.
        if (c.clipHoldsTheSound) Utils::pauseMusic();
        const float effects = c.clipHoldsTheSound ? 0.0f : 0.75f;

        app.enterBackground();
        EXPECT_FALSE(director()->isAnimating());
        // step() gives false when no frame was run.
        EXPECT_FALSE(eng::headless::step()) << "the frame loop is stopped";
        EXPECT_FALSE(audio->isBackgroundMusicPlaying());
        EXPECT_FLOAT_EQ(audio->getEffectsVolume(), effects);
        EXPECT_EQ(Utils::hasPausedSound, c.clipHoldsTheSound);
        // The flag is up although the device was just told to stop: here it doesn't mean that a
        // clip is playing but keeps one from starting.
        EXPECT_TRUE(isPlayingSpeech) << "voice playback is held";
        ASSERT_EQ(voice->calls().size(), 1u);
        EXPECT_EQ(voice->calls()[0].what, "stopPlaying");

        app.enterForeground();
        EXPECT_TRUE(director()->isAnimating());
        // Expected in both cases: even with the clip's hold still set and the effects silent,
        // coming back starts the music again.
        EXPECT_TRUE(audio->isBackgroundMusicPlaying());
        EXPECT_FLOAT_EQ(audio->getEffectsVolume(), effects);
        EXPECT_EQ(Utils::hasPausedSound, c.clipHoldsTheSound);
        EXPECT_FALSE(isPlayingSpeech) << "the hold is released";
        // Ends the clip's hold, since hasPausedSound is static and would otherwise reach the next
        // test.
        if (c.clipHoldsTheSound) Utils::resumeMusic();
    }
}

TEST(Lifecycle, APlaybackEndResumesTheMusicAndFlagsTheMapSceneOnlyWhenOneExists) {
    AppDelegate app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    for (bool withMapScene : {false, true}) {
        SCOPED_TRACE(withMapScene);
        // The scene is only created and held here, not run; its existence is what the callback has
        // to find.
        eng::RefPtr<GameScene> map(withMapScene ? GameScene::create() : nullptr);
        // Without a pause there would be nothing for the end of the playback to resume.
        Utils::pauseMusic();
        eng::LogCapture capture;
        // Called as the Java side would, but with no environment and no class, so this entry has
        // to work without them.
        Java_com_tessil_velmora_Utils_deleteRecord(nullptr, nullptr);
        // The callback only queues its work; the flag changes when the frame loop runs it in the
        // step below.
        EXPECT_TRUE(Utils::hasPausedSound) << "nothing happens before the next frame";
        eng::headless::step();
        EXPECT_FALSE(Utils::hasPausedSound);
        EXPECT_FALSE(capture.contains("nothing wired to the map scene's speech-done flag"));
        if (withMapScene) {
            EXPECT_EQ(map->speechDone, 1);
        }
    }
}

TEST(Lifecycle, NativeEntryMakesTheOneApplication) {
    eng::LogCapture capture;
    // A precondition: the application objects of earlier tests must be gone, otherwise the entry
    // would find one and make none.
    ASSERT_EQ(eng::Application::getInstance(), nullptr);
    velmora_nativeInit();
    eng::Application* app = eng::Application::getInstance();
    EXPECT_NE(dynamic_cast<AppDelegate*>(app), nullptr);
    velmora_nativeInit();
    // The second start must keep the first object, not replace it.
    EXPECT_EQ(eng::Application::getInstance(), app);
    EXPECT_TRUE(capture.contains("velmora_nativeInit"));
    delete app;  // the process would keep it; the test must not
}

TEST(Lifecycle, TheRunnersShutdownClosesALiveConnectionAndEndsTheDirector) {
    LoopbackPeer peer;
    director()->runWithScene(eng::Scene::create());
    NetManager::g_connect("127.0.0.1", peer.port());
    // The connection is made beside the frame loop, so frames are pumped until the manager reports
    // it.
    ASSERT_TRUE(support::pumpUntil(
        [] { return NetManager::_gNetManager->getState() == NetManager::NETSTATE_CONNECTED; }));
    velmora_nativeShutdown();
    EXPECT_EQ(NetManager::_gNetManager, nullptr) << "its threads are joined before main returns";
    EXPECT_TRUE(peer.waitForClientClose());
    EXPECT_TRUE(director()->hasEnded());
    // The manager is already null here, so a repeated shutdown has to cope with that.
    velmora_nativeShutdown();  // nothing left to close
}

TEST(Lifecycle, ReturnLoginWithAndWithoutMainRole) {
    LoopbackPeer peer;
    NetManager::g_connect("127.0.0.1", peer.port());
    ASSERT_TRUE(support::pumpUntil(
        [] { return NetManager::_gNetManager->getState() == NetManager::NETSTATE_CONNECTED; }));
    // The peer serves both rounds, so the number of frames is a running total: none after the
    // first round, one after the second.
    struct Case { bool withRole; size_t framesAfter; };
    for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.withRole);
        director()->runWithScene(eng::Scene::create());
        if (c.withRole) {
            auto* role = new VelmoraRole;
            role->roleId = 77;
            // GlobalData takes the role over; freeMainRole at the end of the round releases it.
            GlobalData::setMainRole(role);
        }
        // Creates the world, so that returnLogin has one to tear down.
        VelmoraWorld::getInstance();
        eng::LogCapture capture;
        returnLogin();
        eng::headless::step();
        if (c.framesAfter) {
            ASSERT_TRUE(peer.waitForFrames(c.framesAfter));
        } else {
            // There is no event to wait for when nothing is sent, so frames run for a while to let
            // a wrong message arrive.
            support::pumpFor(120);
        }
        EXPECT_EQ(peer.frames().size(), c.framesAfter);
        EXPECT_TRUE(capture.contains("voice stopped"));
        EXPECT_FALSE(VelmoraWorld::hasInstance()) << "the world graph is torn down";
        EXPECT_TRUE(showsStartScreen());
        GlobalData::freeMainRole();
    }
    // The leave-game message: length 6, code 0x0004, the role id.
    ASSERT_EQ(peer.frames().size(), 1u);
    // The count of 10 is needed because the bytes begin with NUL and the literal would otherwise
    // give an empty string. The length of 6 covers the code (2) and the role id (4) but not its
    // own four bytes; 0x4d is 77.
    EXPECT_TRUE(peer.frames()[0] == std::string("\0\0\0\x06\0\x04\0\0\0\x4d", 10));
    NetManager::g_close();
}

TEST(Lifecycle, TearDownToleratesEmptyTables) {
    Utils::unInitGameGlobalValues();
    // The second call runs on tables the first one has already emptied.
    Utils::unInitGameGlobalValues();
    EXPECT_FALSE(VelmoraWorld::hasInstance());
}

TEST(Lifecycle, ExitGamePrintsTheReportBeforeTheEnd) {
    director()->runWithScene(MainSceneLayer::scene());
    GlobalData::setMainRole(new VelmoraRole);
    // Left allocated on purpose, so that the leak part of the report has an entry to show.
    char* leak = getStringCopy("left behind");
    eng::LogCapture capture;
    exitGame();
    EXPECT_EQ(GlobalData::getMainRole(), nullptr);
    EXPECT_FALSE(director()->hasEnded()) << "the director ends at the end of the frame";
    std::vector<std::string> lines = capture.lines();
    auto warn = std::find(lines.begin(), lines.end(), "-------------mem warn-------------");
    auto leakHead = std::find(lines.begin(), lines.end(), "-------------mem leak-------------");
    ASSERT_NE(warn, lines.end());
    ASSERT_NE(leakHead, lines.end());
    EXPECT_LT(warn, leakHead);
    // The search starts at the leak heading, so a match in the warning part before it doesn't
    // count. The entry names Utils, where the copy is allocated, and not this test.
    EXPECT_NE(std::find(leakHead, lines.end(), "FILE:Classes/Util/Utils,LINE:503"), lines.end());
    // The start screen's record went with the report: its layer now goes quietly.
    eng::headless::step();
    EXPECT_TRUE(director()->hasEnded());
    // The report dropped its record of the copy, but the memory itself still has to be given back.
    VELMORA_FREE(leak);
}

namespace {
// A voice device that only counts stops. The counter belongs to the test, because the device
// itself is handed over to the host; it must live as long as the host may call the device. Both
// start methods claim success without doing anything.
struct CountingVoice : host::VoiceDevice {
    int* stops;
    explicit CountingVoice(int* s) : stops(s) {}
    bool startRecording(const std::string&) override { return true; }
    void stopRecording() override {}
    bool startPlaying(const std::string&, int) override { return true; }
    void stopPlaying() override { ++*stops; }
};
} // namespace

TEST(Lifecycle, ReturnLoginAndExitGameStopTheVoicePlayback) {
    const struct {
        const char* name;
        std::function<void()> leave;
    } cases[] = {{"return to login", [] { returnLogin(); }}, {"exit", [] { exitGame(); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exit ends the director, and each round needs one that can run a scene.
        director()->reset();
        director()->runWithScene(eng::Scene::create());
        int stops = 0;
        host::DesktopHost::getInstance()->setVoiceDevice(std::make_unique<CountingVoice>(&stops));
        c.leave();
        EXPECT_EQ(stops, 1) << "the host's player is told to stop";
        eng::headless::step();
        // The device holds the address of stops, so the host is reset before that variable goes
        // out of scope.
        host::DesktopHost::getInstance()->reset();
    }
    test_support::takeAllocationReport();  // exit printed (and so emptied) the report
}


namespace {
// A session's worth of tables: a bag cell, the status tree, a chat line, a shop tab and page.
struct FilledSession {
    eng::RefPtr<Tlv_Node> statusTree;
    // Fills the tables through the same functions and globals the game uses, so the tear-down
    // meets real allocations. The test checks afterwards that they were filled, because a
    // constructor can't report a failure.
    FilledSession() {
        VelmoraPackageGridSt cell{};
        cell.gridId = 100;
        cell.info = getStringCopy("a sword");
        cell.infoLen = 7;
        PackageLayer::updatePackageGridList(1, &cell);
        VELMORA_FREE(cell.info);  // the list took it over and cleared the pointer

        std::string attrs = support::WireBytes().u16(TAG_ID).i32(1091);
        std::string item = support::WireBytes::item(1, attrs);
        // Gives null when the bytes can't be read; the tree then stays empty and the test stops at
        // its own check for that.
        Tlv_NodeInfo_T* info = Tlv_Node::getTlvNodeInfo(item.data(), static_cast<long>(item.size()));
        statusTree = eng::RefPtr<Tlv_Node>(info ? Tlv_Node::create(info) : nullptr);
        velmora_setRootNode(statusTree.get());
        // A created node starts with a reference held by the pool. Draining it leaves exactly two,
        // this member and the root, and the test relies on that number.
        eng::AutoreleasePool::instance().drain();  // only this and the root hold it now

        velmora_addWorldMsg(1, 5, 5, getStringCopy("hello"), 0, 0, nullptr);
        velmora_shopList.count = 1;
        // Taken from the game's allocator and not from new, because the tear-down and not this
        // test lets go of the tabs.
        velmora_shopList.tabs = static_cast<VelmoraShopTabSt*>(VELMORA_MALLOC(sizeof(VelmoraShopTabSt)));
        velmora_shopList.tabs[0] = VelmoraShopTabSt{3, 4, getStringCopy("tabs")};
        velmora_shopData.title = getStringCopy("shop");
    }
};
} // namespace

// Each tear-down step is seen by what it leaves: the lists empty, the status tree let go,
// and the connection closed only when the application ends.
TEST(Lifecycle, LeavingTearsDownTheSessionsTables) {
    // The two ways out differ: the return to login frees the bag and the status tree but keeps the
    // connection, the exit closes the connection. For the exit the state of bag and tree is left
    // unchecked.
    const struct {
        const char* name;
        std::function<void()> leave;
        bool freesSessionTables;  // the bag's cells and the status tree
        bool closesConnection;
    } cases[] = {{"return to login", [] { returnLogin(); }, true, false},
                 {"exit", [] { exitGame(); }, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        director()->reset();
        director()->runWithScene(eng::Scene::create());
        LoopbackPeer peer;
        NetManager::g_connect("127.0.0.1", peer.port());
        ASSERT_TRUE(support::pumpUntil(
            [] { return NetManager::_gNetManager->getState() == NetManager::NETSTATE_CONNECTED; }));
        // Filled anew in each round, after the connection stands and right before leaving.
        FilledSession session;
        ASSERT_NE(PackageLayer::getPackageGrids(), nullptr);
        ASSERT_NE(session.statusTree.get(), nullptr);
        ASSERT_EQ(g_rootnode, session.statusTree.get());
        ASSERT_EQ(session.statusTree->getReferenceCount(), 2u);
        ASSERT_EQ(velmora_getWorldMsgCount(), 1);

        c.leave();

        EXPECT_EQ(velmora_getWorldMsgCount(), 0) << "the chat history is emptied";
        EXPECT_EQ(velmora_shopList.tabs, nullptr);
        EXPECT_EQ(velmora_shopList.count, 0);
        EXPECT_EQ(velmora_shopData.title, nullptr);
        if (c.freesSessionTables) {
            EXPECT_EQ(PackageLayer::getPackageGrids(), nullptr) << "the bag's cells are freed";
            EXPECT_EQ(g_rootnode, nullptr);
            // The root has given up its reference and the test's own remains, so the tree was
            // released once and not twice.
            EXPECT_EQ(session.statusTree->getReferenceCount(), 1u) << "only this test still holds the tree";
        }
        if (c.closesConnection) {
            EXPECT_TRUE(peer.waitForClientClose());
        } else {
            // Staying connected can't be waited for, so frames run for a while in which a wrong
            // close would show.
            support::pumpFor(60);
            EXPECT_EQ(NetManager::_gNetManager->getState(), NetManager::NETSTATE_CONNECTED);
        }
        eng::headless::step();
        NetManager::g_close();
        // The exit isn't expected to free the bag and the root, so this clears them for the next
        // round. The test's own reference to the tree is dropped only afterwards.
        Utils::unInitGameGlobalValues();
        session.statusTree = nullptr;
        host::DesktopHost::getInstance()->reset();
    }
    test_support::takeAllocationReport();  // exit printed (and so emptied) the report
}

} // namespace
