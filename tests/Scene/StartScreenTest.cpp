// The start screen against the local update service and login gateway: the 2 s wait, the
// first-run unpack, the update check and the road to the login screen, and where it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Common/ServerHost.h"
#include "Net/NetManager.h"
#include "Scene/LoadingLayer.h"
#include "Scene/LoginSceneLayer.h"
#include "Scene/MainSceneLayer.h"
#include "Scene/MyAssetsManager.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/JniUtil.h"
#include "Util/Utils.h"
#include "gui/QNButton.h"
#include "eng/AudioEngine.h"
#include "eng/AudioRecorder.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Ref.h"
#include "eng/Scene.h"
#include "eng/TempRoots.h"
#include "eng/UserDefault.h"
#include "support/FakeServices.h"
#include "support/FramePump.h"
#include "support/HttpTestServer.h"
#include "support/LoopbackPeer.h"
#include "support/ShownTexts.h"
#include "support/ZipWriter.h"

namespace fs = std::filesystem;

namespace {
eng::Director* director() { return eng::Director::getInstance(); }

// The code sits in bytes 4 and 5, behind the four-byte length, high byte first: 0x1A and 0x04 give
// 0x1A04. The frame must hold at least 6 bytes. The unsigned casts keep a high byte from being
// sign-extended.
uint16_t codeOf(const std::string& frame) {
    return static_cast<uint16_t>((static_cast<unsigned char>(frame[4]) << 8) | static_cast<unsigned char>(frame[5]));
}
// Keeps the order of arrival, so comparing the result with a list checks the sequence as well as
// the set of messages.
std::vector<uint16_t> codes(const LoopbackPeer& peer) {
    std::vector<uint16_t> out;
    for (const std::string& f : peer.frames()) out.push_back(codeOf(f));
    return out;
}

// Can be polled at any time: with no running scene it gives false, and a node that merely has the
// same tag but another type does not count.
bool onLoginScreen() {
    eng::Scene* s = director()->getRunningScene();
    return s && dynamic_cast<LoginSceneLayer*>(s->getChildByTag(LoginSceneLayer::kLayerTag)) != nullptr;
}

// Kept outside the fixture because the replaced exit action captures nothing;
// pressOkAndExpectTheExit sets it to 0 before each press.
int g_exits = 0;

// Taps the middle of the message box's OK button once its pop-in has ended.
void pressBoxOk() {
    eng::headless::advance(0.4f);
    ASSERT_NE(Tlv_msgbox::curMsgbox, nullptr);
    // Held in a std::function so that the lambda can call itself. It searches depth first and
    // gives null when no node is named "ok"; the cast further down passes that null on to the
    // assertion.
    std::function<eng::Node*(eng::Node*)> find = [&](eng::Node* at) -> eng::Node* {
        if (at->getName() == "ok") return at;
        for (eng::Node* c : at->getChildren())
            if (eng::Node* f = find(c)) return f;
        return nullptr;
    };
    auto* b = dynamic_cast<QNButton*>(find(Tlv_msgbox::curMsgbox));
    ASSERT_NE(b, nullptr);
    // The middle is computed in the button's own coordinates and has to be converted, as a tap
    // takes a point on the screen.
    eng::headless::tap(b->convertToWorldSpace(eng::Vec2(b->getContentSize().width / 2, b->getContentSize().height / 2)));
}

class StartScreen : public ::testing::Test {
protected:
    // The box's button runs the local function that ends the application; the end itself
    // (its report and the director's end) is counted here.
    static void pressOkAndExpectTheExit() {
        g_exits = 0;
        // Must be in place before the press, or the button would run the real exit and end the
        // test program's director. TearDown restores the action.
        Tlv_localActions().exitGame = [] { ++g_exits; };
        pressBoxOk();
        eng::headless::step();
        EXPECT_EQ(g_exits, 1);
        EXPECT_EQ(testsupport::msgboxText(), "") << "the box closes";
    }
    void SetUp() override {
        ServerHost::setCommandLineHost("127.0.0.1");
        // These are the default ports; a test that needs a refused port or its own services calls
        // usePorts again before it starts the screen.
        usePorts(services.update().port(), services.gateway().port());
        // A value inherited from the environment would otherwise have the first run unpack a
        // package that the test did not choose.
        unsetenv("VELMORA_APK_PATH");
    }
    void TearDown() override {
        // Waits up to 10 s, because the temporary folders and the services are members and are
        // destroyed right after this function, and a transfer still running could need them.
        EXPECT_TRUE(support::pumpUntil([] { return MyAssetsManager::activeDownloads() == 0; }, 10000));
        NetManager::g_close();
        ServerHost::setCommandLineHost("");
        ServerHost::setCommandLinePorts(0, 0);
        unsetenv("VELMORA_APK_PATH");
        Tlv_resetLocalActions();
    }
    static void usePorts(int update, int login) { ServerHost::setCommandLinePorts(update, login); }
    // Looked up afresh on each call and null once another scene runs, so the tests hold no pointer
    // to a screen that may have been replaced.
    MainSceneLayer* startScreen() const {
        eng::Scene* s = director()->getRunningScene();
        return s ? dynamic_cast<MainSceneLayer*>(s->getChildByTag(MAIN_SCENE_TAG)) : nullptr;
    }
    void start() {
        // The director outlives a single test, so a scene may still be running from the one
        // before; it is then replaced. The frame after this puts the new scene in place.
        if (director()->getRunningScene()) director()->replaceScene(MainSceneLayer::scene());
        else director()->runWithScene(MainSceneLayer::scene());
        eng::headless::step();
        ASSERT_NE(startScreen(), nullptr);
    }
    // Past the 2 s wait, then frames until the condition holds.
    bool startAndWait(const std::function<bool()>& done, int timeoutMs = 8000) {
        start();
        // This moves the simulated clock, so the 2 s are not waited for in real time. The wait
        // that follows runs frames for at most timeoutMs and gives false if the condition has not
        // come true by then.
        eng::headless::advance(MainSceneLayer::kFirstDelay);
        return support::pumpUntil(done, timeoutMs);
    }

    // Declared before the services, so the temporary folders are created first and destroyed last.
    eng::TempRoots roots;
    FakeServices services;
};
} // namespace

TEST_F(StartScreen, ItWaitsTwoSecondsThenReportsTheStoredResultBeforeTheVersion) {
    struct Case {
        const char* name;
        bool stored;
        std::vector<uint16_t> sent;
    } cases[] = {
        {"a stored result is reported first", true, {FakeServices::kUpdateResult, FakeServices::kVersionInfo}},
        {"nothing stored: only the version", false, {FakeServices::kVersionInfo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New services for each row start with no recorded frames, so the list compared below
        // holds this row's messages alone.
        FakeServices fresh;
        usePorts(fresh.update().port(), fresh.gateway().port());
        // A code of 0 with an empty address serves as "nothing stored", and it also overwrites
        // whatever the row before left behind.
        MyAssetsManager::saveUpdateResult(c.stored ? 1 : 0, c.stored ? "http://h/r.zip" : "", "rsp", 1);
        start();
        // The two steps bracket the limit: 1.95 s must still be too early, and 1.95 + 0.1 = 2.05 s
        // must be late enough.
        eng::headless::advance(1.95f);
        EXPECT_EQ(NetManager::_gNetManager, nullptr) << "nothing before 2.0 s";
        eng::headless::advance(0.1f);
        ASSERT_NE(NetManager::_gNetManager, nullptr);
        EXPECT_EQ(NetManager::_gNetManager->getPort(), static_cast<unsigned>(fresh.update().port()));
        ASSERT_TRUE(support::pumpUntil(onLoginScreen));
        EXPECT_EQ(codes(fresh.update()), c.sent);
        // Once reported, the stored result has to be gone, or each later start would report it
        // again.
        EXPECT_EQ(eng::UserDefault::getInstance()->getStringForKey(MyAssetsManager::kRetUrlKey), "") << "cleared";
        // The next row expects no connection before its 2 s are over, so this one has to be closed
        // first.
        NetManager::g_close();
    }
}

TEST_F(StartScreen, ARepeatedConnectedStateSendsTheVersionOnce) {
    // An empty reply leaves the version check unanswered, which holds the screen in this phase
    // while states are reported to it by hand.
    services.update().onFrame(FakeServices::kVersionInfo, [](const std::string&) { return std::string(); });
    ASSERT_TRUE(startAndWait([&] { return services.update().frames().size() == 1; }));
    startScreen()->onStateChange(NetManager::NETSTATE_CONNECTED);
    startScreen()->onStateChange(NetManager::NETSTATE_RECONNECTING);  // changes nothing
    // A frame that should not come cannot be waited for, so a second version message gets 200 ms
    // to show up before the count is checked.
    support::pumpFor(200);
    EXPECT_EQ(codes(services.update()), std::vector<uint16_t>{FakeServices::kVersionInfo});
    EXPECT_TRUE(testsupport::shows(testsupport::waitBoxText(), "正在检查版本更新"));
}

TEST_F(StartScreen, EveryDecisionWithoutADownloadReachesTheLoginScreen) {
    // In the second row the result asks for an application package but the list holds just type 1,
    // so the bar appears and yet nothing is fetched. The last row offers both kinds, to show that
    // an unknown result ignores them. A null toast means that none may appear.
    struct Case {
        const char* name;
        int result;
        const char* packages;
        bool barShown;
        const char* toast;
    } cases[] = {
        {"no update", 0, "[]", false, nullptr},
        {"an application update without its package", 2, R"([{"type":1,"url":"http://h/r.zip"}])", true, nullptr},
        {"an unknown error", -1, "[]", false, "更新版本时出现未知错误!"},
        {"an unknown result", 4, R"([{"type":1,"url":"http://h/r.zip"},{"type":2,"url":"http://h/a.apk"}])", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices fresh;
        usePorts(fresh.update().port(), fresh.gateway().port());
        fresh.setDecision(c.result, c.packages);
        // The bar and the toast can be gone by the time the login screen is up, so they are looked
        // for on every poll and remembered.
        bool sawBar = false, sawToast = false;
        ASSERT_TRUE(startAndWait([&] {
            if (MainSceneLayer* s = startScreen()) {
                LoadingLayer* l = s->getLoadingLayer();
                // Counts the bar only while the layer itself is visible and the progress is marked
                // as real rather than fake.
                if (l && l->isBarVisible() && !l->isFake() && l->isVisible()) sawBar = true;
            }
            if (c.toast && testsupport::shows(testsupport::toastText(), c.toast)) sawToast = true;
            return onLoginScreen();
        }));
        EXPECT_EQ(sawBar, c.barShown);
        EXPECT_EQ(sawToast, c.toast != nullptr);
        EXPECT_EQ(NetManager::_gNetManager->getPort(), static_cast<unsigned>(fresh.gateway().port()))
            << "the gateway's connection stays open for the login screen";
        NetManager::g_close();
    }
}

// Once the application has ended, a case cannot go on: one test per failing service.
TEST_F(StartScreen, AFailedConnectionToTheUpdateServiceOpensTheExitBoxWhoseButtonEndsTheApplication) {
    usePorts(LoopbackPeer::refusedPort(), services.gateway().port());
    ASSERT_TRUE(startAndWait([] { return testsupport::msgboxText() != ""; }));
    EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), MainSceneLayer::kExitBoxText));
    EXPECT_EQ(testsupport::waitBoxText(), "");
    // Both failing connections open the same box, so the phase is what tells a failed update
    // service from a failed gateway.
    EXPECT_FALSE(startScreen()->isLoginPhase());
    pressOkAndExpectTheExit();
}

TEST_F(StartScreen, AFailedConnectionToTheLoginGatewayOpensTheSameExitBox) {
    // The update service works here, so the road gets as far as the login phase before the
    // connection is refused.
    usePorts(services.update().port(), LoopbackPeer::refusedPort());
    ASSERT_TRUE(startAndWait([] { return testsupport::msgboxText() != ""; }));
    EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), MainSceneLayer::kExitBoxText));
    EXPECT_TRUE(startScreen()->isLoginPhase());
    EXPECT_EQ(services.gateway().accepted(), 0);
    pressOkAndExpectTheExit();
}

TEST_F(StartScreen, ADownloadErrorShowsItsCodeAndTheRoadStops) {
    HttpTestServer http;  // no routes: every package is missing
    services.offerPackage(1, http.url("/r.zip"), "", 5);
    ASSERT_TRUE(startAndWait([] { return testsupport::msgboxText() != ""; }));
    EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), "更新出错:1"));
    // Leaves time for a login that should not happen; checking at once could pass simply because
    // the connection had not been made yet.
    support::pumpFor(300);
    EXPECT_EQ(services.gateway().accepted(), 0) << "no login after a failed update";
    EXPECT_FALSE(onLoginScreen());
    // The code shown in the box is also stored, which is what the next start reports to the update
    // service before it asks for the version.
    EXPECT_EQ(eng::UserDefault::getInstance()->getIntegerForKey(MyAssetsManager::kRetCodeKey), 1);
}

TEST_F(StartScreen, TheFirstRunUnpacksThePackagedResources) {
    std::string good = roots.root() + "good.apk", broken = roots.root() + "broken.apk";
    // The second entry lies outside assets/, so it shows whether the unpacking takes that folder
    // alone and drops its name from the path.
    ASSERT_TRUE(testsupport::writeZip(good, {{"assets/gui/x.txt", "packaged"}, {"classes.dex", "code"}}));
    roots.writeFile("broken.apk", "not a zip at all");
    struct Case {
        const char* name;
        std::string apk;
        bool unpacked;
        const char* toast;
    } cases[] = {
        {"a packaged copy is unpacked", good, true, nullptr},
        {"a broken one is reported and tried again next time", broken, false, "解压资源失败!"},
        {"none on the desktop: nothing to unpack", roots.root() + "missing.apk", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The version file and the unpacked folder are removed so that every row counts as a first
        // run; after the good package the others would otherwise find its files.
        fs::remove(roots.writablePath() + "res_version");
        fs::remove_all(roots.writablePath() + "gui");
        roots.addResource(MyAssetsManager::kProbeResource, "<plist/>");
        eng::FileUtils::getInstance()->addSearchPath(roots.resourceDir());
        // The last argument lets the value replace the one set by the row before.
        setenv("VELMORA_APK_PATH", c.apk.c_str(), 1);
        // Created inside the loop, so the count further down covers the messages of this row.
        eng::LogCapture log;
        bool sawWait = false, sawToast = false;
        ASSERT_TRUE(startAndWait([&] {
            if (testsupport::shows(testsupport::waitBoxText(), "正在解压资源，请稍候")) sawWait = true;
            if (c.toast && testsupport::shows(testsupport::toastText(), c.toast)) sawToast = true;
            return onLoginScreen();
        }));
        EXPECT_EQ(fs::exists(roots.writablePath() + "gui/x.txt"), c.unpacked);
        EXPECT_FALSE(fs::exists(roots.writablePath() + "classes.dex")) << "only what lies under assets/";
        // The version file is written after a successful unpacking and not after a failed one; its
        // absence is what makes the next start try again.
        EXPECT_EQ(fs::exists(roots.writablePath() + "res_version"), c.unpacked);
        if (c.unpacked) {
            EXPECT_EQ(MyAssetsManager::getResVersionCode(), 1);
        }
        EXPECT_EQ(sawToast, c.toast != nullptr);
        if (c.apk.find("missing") != std::string::npos) {
            EXPECT_FALSE(sawWait) << "no box when there is nothing to unpack";
            EXPECT_EQ(log.count("nothing to unpack"), 1u);
        }
        NetManager::g_close();
    }
}

TEST_F(StartScreen, EveryNewStartScreenPutsTheWritablePathInFrontOnce) {
    start();
    // Returning twice gives three start screens in a row, each of which puts the path in front;
    // without a check for an existing entry it would be listed three times.
    returnLogin();
    eng::headless::step();
    returnLogin();
    eng::headless::step();
    ASSERT_NE(startScreen(), nullptr);
    const auto& paths = eng::FileUtils::getInstance()->getSearchPaths();
    std::string writable = Utils::getLocalResourcePath("");
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), writable);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), writable), 1);
}

TEST_F(StartScreen, ItPlaysTheLoopingMusicAndHoldsAnEmptyMenuOverTheLoadingPicture) {
    // The file has to exist on the search path before the screen starts, since the music begins
    // with it.
    roots.addResource("music/music1.mp3", "music");
    eng::FileUtils::getInstance()->addSearchPath(roots.resourceDir());
    start();
    eng::AudioRecorder* music = eng::AudioEngine::getInstance()->getRecorder();
    ASSERT_NE(music, nullptr);
    const std::string tail = "music/music1.mp3";
    // Checked first because the sizes are unsigned: with a shorter path the subtraction below
    // would wrap round to a huge offset.
    ASSERT_GE(music->musicPath.size(), tail.size());
    EXPECT_EQ(music->musicPath.substr(music->musicPath.size() - tail.size()), tail);
    EXPECT_TRUE(music->musicLoop);
    EXPECT_EQ(music->musicState, eng::AudioRecorder::MusicState::Playing);
    std::vector<eng::Menu*> menus;
    for (eng::Node* child : startScreen()->getChildren())
        if (auto* m = dynamic_cast<eng::Menu*>(child)) menus.push_back(m);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0]->getLocalZOrder(), 1);
    EXPECT_EQ(menus[0]->getPosition(), eng::Vec2(0, 0));
    EXPECT_EQ(menus[0]->getChildrenCount(), 0u);
    LoadingLayer* loading = startScreen()->getLoadingLayer();
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->getParent(), startScreen());
    // The picture is there from the start, but its bar stays hidden until an update decision calls
    // for it.
    EXPECT_FALSE(loading->isBarVisible());
}

// The road waits on a version check that is never answered; each state then reported does
// what its row of the table says.
TEST_F(StartScreen, OnAQuietConnectionEachStateDoesWhatItsRowSays) {
    services.update().onFrame(FakeServices::kVersionInfo, [](const std::string&) { return std::string(); });
    ASSERT_TRUE(startAndWait([&] { return services.update().frames().size() == 1; }));
    eng::headless::step();
    EXPECT_TRUE(testsupport::waitBoxLasts("正在检查版本更新", 60)) << "60 s for the answer";
    struct Case {
        const char* name;
        NetManager::NETSTATE state;
        const char* box;  // the wait box afterwards, and how long it stays (0: left alone); null: the exit box
        float seconds;
    } cases[] = {
        {"connecting: its own box for 100 s", NetManager::NETSTATE_CONNECTING, "正在连接服务器...", 100},
        {"connect failed: the exit box", NetManager::NETSTATE_CONNECT_FAILED, nullptr, 0},
        {"host not found: the exit box", NetManager::NETSTATE_HOST_NOT_FOUND, nullptr, 0},
        {"socket failed: the exit box", NetManager::NETSTATE_SOCKET_FAILED, nullptr, 0},
        {"idle: nothing", NetManager::NETSTATE_NONE, Tlv_waitMsgbox::kDefaultText, 0},
        {"reconnecting: nothing", NetManager::NETSTATE_RECONNECTING, Tlv_waitMsgbox::kDefaultText, 0},
        {"closed: nothing", NetManager::NETSTATE_CLOSED, Tlv_waitMsgbox::kDefaultText, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each row the same starting point. A state that does nothing must leave this
        // default text standing, while one with its own box must replace it.
        Tlv_waitMsgbox::show();  // a box of 30 s on screen before the state
        eng::headless::step();
        startScreen()->onStateChange(c.state);
        eng::headless::step();
        if (!c.box) {
            EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), "网络连接失败，请检查网络是否打开。"));
            EXPECT_EQ(testsupport::waitBoxText(), "");
            // The exit box is closed by hand, without its button, so that the application does not
            // end and the next row starts with no message box.
            Tlv_msgbox::closeMsgBox();
            eng::headless::step();
            continue;
        }
        EXPECT_EQ(testsupport::msgboxText(), "");
        if (c.seconds == 0) {
            // Zero seconds marks the rows where the state is ignored; the text alone is compared,
            // not how long the box will stay.
            EXPECT_TRUE(testsupport::shows(testsupport::waitBoxText(), c.box)) << "the box on screen before is left alone";
        } else {
            EXPECT_TRUE(testsupport::waitBoxLasts(c.box, c.seconds));
        }
    }
    // After all the states the update service has still seen the one version message, so none of
    // them sent it again or moved on to the gateway.
    EXPECT_EQ(codes(services.update()), std::vector<uint16_t>{FakeServices::kVersionInfo});
    EXPECT_EQ(services.gateway().accepted(), 0);
}

TEST_F(StartScreen, AnUpdateDecisionShowsItsBoxAndBarAndFetchesIntoTheStorageOfItsKind) {
    struct Case {
        const char* name;
        int result;
        int type;  // of the package offered
        const char* box;
        bool external;  // the host's external storage, else the writable path
    } cases[] = {
        {"1: resources, into the external storage", 1, 1, "更新资源中，请稍后", true},
        {"3: resources as well", 3, 1, "更新资源中，请稍后", true},
        {"2: the application package, into the writable path", 2, 2, "更新版本中，请稍后", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices fresh;
        usePorts(fresh.update().port(), fresh.gateway().port());
        HttpTestServer http;
        HttpTestServer::Route held;  // the transfer is held until the server goes
        held.body = std::string(4096, 'p');
        // With the body stalled from its first byte the download neither ends nor fails, so box,
        // bar and manager can be examined at leisure.
        held.stallAfter = 0;
        http.serve("/p.bin", held);
        // A package of the other kind is listed first: 3 - type turns 1 into 2 and 2 into 1. Its
        // version is 9, so finding version 3 and the local address below proves that the choice
        // goes by kind and not by position.
        fresh.setDecision(c.result, R"([{"type":)" + std::to_string(3 - c.type) + R"(,"url":"http://h/other","version":9},)" +
                                        R"({"type":)" + std::to_string(c.type) + R"(,"url":")" + http.url("/p.bin") +
                                        R"(","md5":"","version":3}])");
        // The manager is a child of the start screen while it downloads; null means that the
        // screen is gone or that no download has begun.
        auto manager = [&]() -> MyAssetsManager* {
            MainSceneLayer* s = startScreen();
            if (!s) return nullptr;
            for (eng::Node* child : s->getChildren())
                if (auto* m = dynamic_cast<MyAssetsManager*>(child)) return m;
            return nullptr;
        };
        ASSERT_TRUE(startAndWait([&] { return manager() != nullptr; }));
        MyAssetsManager* m = manager();
        // Resources and the application package go to different folders, so the expected path
        // follows from the row's kind of storage.
        EXPECT_EQ(m->getStoragePath(), c.external ? JniUtil::getSDPath() : Utils::getLocalResourcePath(""));
        EXPECT_EQ(m->getPackageUrl(), http.url("/p.bin"));
        EXPECT_EQ(m->getVersion(), 3);
        EXPECT_EQ(NetManager::_gNetManager, nullptr) << "the update service's connection is closed";
        LoadingLayer* loading = startScreen()->getLoadingLayer();
        EXPECT_TRUE(loading->isBarVisible());
        EXPECT_FALSE(loading->isFake());
        EXPECT_TRUE(loading->isVisible());
        EXPECT_TRUE(testsupport::waitBoxLasts(c.box, 200)) << "200 s for the download";
        EXPECT_EQ(fresh.gateway().accepted(), 0) << "no login while it downloads";
        Tlv_msgbox::closeMsgBox();
    }
}

// A start screen that goes while its connection is still being made hears nothing of it:
// no state reaches it (the sanitizer would see a call into the freed screen) and nothing is
// sent on its behalf.
namespace {
// A name lookup that takes its time, so that the screen can go before the connection is up.
std::vector<NetAddress> slowLookup(const char* host, unsigned port) {
    // The 300 ms leave room for the test to replace the scene while the lookup is still under way;
    // the ordinary lookup then lets the connection succeed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return NetManager::systemResolve(host, port);
}
}  // namespace

TEST_F(StartScreen, AScreenReplacedWhileConnectingHearsNothingMore) {
    // Set before the start, because the connection begins as soon as the first delay is over.
    NetManager::setResolver(slowLookup);
    start();
    eng::headless::advance(MainSceneLayer::kFirstDelay);
    ASSERT_NE(NetManager::_gNetManager, nullptr);
    // The connection object exists by now but its lookup is still sleeping, so the screen goes in
    // the middle of connecting.
    director()->replaceScene(eng::Scene::create());
    eng::headless::step();
    eng::headless::step();
    ASSERT_EQ(startScreen(), nullptr);
    // The connection must really come up; otherwise the empty frame list below would prove nothing
    // about a screen that is gone.
    ASSERT_TRUE(support::pumpUntil([&] { return services.update().accepted() == 1; }));
    support::pumpFor(300);
    EXPECT_TRUE(services.update().frames().empty()) << "no version check for a screen that is gone";
    // The resolver is shared by all connections, so leaving the slow one in place would delay the
    // tests that follow.
    NetManager::setResolver(nullptr);
}
