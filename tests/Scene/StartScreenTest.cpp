// The start screen against the local update service and login gateway: the 2 s wait, the
// first-run unpack, the update check and the road to the login screen, and where it stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/ServerHost.h"
#include "Net/NetManager.h"
#include "Scene/LoadingLayer.h"
#include "Scene/LoginSceneLayer.h"
#include "Scene/MainSceneLayer.h"
#include "Scene/MyAssetsManager.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "Util/Utils.h"
#include "gui/QNButton.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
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

uint16_t codeOf(const std::string& frame) {
    return static_cast<uint16_t>((static_cast<unsigned char>(frame[4]) << 8) | static_cast<unsigned char>(frame[5]));
}
std::vector<uint16_t> codes(const LoopbackPeer& peer) {
    std::vector<uint16_t> out;
    for (const std::string& f : peer.frames()) out.push_back(codeOf(f));
    return out;
}

bool onLoginScreen() {
    eng::Scene* s = director()->getRunningScene();
    return s && dynamic_cast<LoginSceneLayer*>(s->getChildByTag(LoginSceneLayer::kLayerTag)) != nullptr;
}

int g_exits = 0;

// Taps the middle of the message box's OK button once its pop-in has ended.
void pressBoxOk() {
    eng::headless::advance(0.4f);
    ASSERT_NE(Tlv_msgbox::curMsgbox, nullptr);
    std::function<eng::Node*(eng::Node*)> find = [&](eng::Node* at) -> eng::Node* {
        if (at->getName() == "ok") return at;
        for (eng::Node* c : at->getChildren())
            if (eng::Node* f = find(c)) return f;
        return nullptr;
    };
    auto* b = dynamic_cast<QNButton*>(find(Tlv_msgbox::curMsgbox));
    ASSERT_NE(b, nullptr);
    eng::headless::tap(b->convertToWorldSpace(eng::Vec2(b->getContentSize().width / 2, b->getContentSize().height / 2)));
}

class StartScreen : public ::testing::Test {
protected:
    // The box's button runs the local function that ends the application; the end itself
    // (its report and the director's end) is counted here.
    static void pressOkAndExpectTheExit() {
        g_exits = 0;
        Tlv_localActions().exitGame = [] { ++g_exits; };
        pressBoxOk();
        eng::headless::step();
        EXPECT_EQ(g_exits, 1);
        EXPECT_EQ(testsupport::msgboxText(), "") << "the box closes";
    }
    void SetUp() override {
        ServerHost::setCommandLineHost("127.0.0.1");
        usePorts(services.update().port(), services.gateway().port());
        unsetenv("VELMORA_APK_PATH");
    }
    void TearDown() override {
        EXPECT_TRUE(support::pumpUntil([] { return MyAssetsManager::activeDownloads() == 0; }, 10000));
        NetManager::g_close();
        ServerHost::setCommandLineHost("");
        ServerHost::setCommandLinePorts(0, 0);
        unsetenv("VELMORA_APK_PATH");
        Tlv_resetLocalActions();
    }
    static void usePorts(int update, int login) { ServerHost::setCommandLinePorts(update, login); }
    MainSceneLayer* startScreen() const {
        eng::Scene* s = director()->getRunningScene();
        return s ? dynamic_cast<MainSceneLayer*>(s->getChildByTag(MAIN_SCENE_TAG)) : nullptr;
    }
    void start() {
        if (director()->getRunningScene()) director()->replaceScene(MainSceneLayer::scene());
        else director()->runWithScene(MainSceneLayer::scene());
        eng::headless::step();
        ASSERT_NE(startScreen(), nullptr);
    }
    // Past the 2 s wait, then frames until the condition holds.
    bool startAndWait(const std::function<bool()>& done, int timeoutMs = 8000) {
        start();
        eng::headless::advance(MainSceneLayer::kFirstDelay);
        return support::pumpUntil(done, timeoutMs);
    }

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
        FakeServices fresh;
        usePorts(fresh.update().port(), fresh.gateway().port());
        MyAssetsManager::saveUpdateResult(c.stored ? 1 : 0, c.stored ? "http://h/r.zip" : "", "rsp", 1);
        start();
        eng::headless::advance(1.95f);
        EXPECT_EQ(NetManager::_gNetManager, nullptr) << "nothing before 2.0 s";
        eng::headless::advance(0.1f);
        ASSERT_NE(NetManager::_gNetManager, nullptr);
        EXPECT_EQ(NetManager::_gNetManager->getPort(), static_cast<unsigned>(fresh.update().port()));
        ASSERT_TRUE(support::pumpUntil(onLoginScreen));
        EXPECT_EQ(codes(fresh.update()), c.sent);
        EXPECT_EQ(eng::UserDefault::getInstance()->getStringForKey(MyAssetsManager::kRetUrlKey), "") << "cleared";
        NetManager::g_close();
    }
}

TEST_F(StartScreen, ARepeatedConnectedStateSendsTheVersionOnce) {
    services.update().onFrame(FakeServices::kVersionInfo, [](const std::string&) { return std::string(); });
    ASSERT_TRUE(startAndWait([&] { return services.update().frames().size() == 1; }));
    startScreen()->onStateChange(NetManager::NETSTATE_CONNECTED);
    startScreen()->onStateChange(NetManager::NETSTATE_RECONNECTING);  // changes nothing
    support::pumpFor(200);
    EXPECT_EQ(codes(services.update()), std::vector<uint16_t>{FakeServices::kVersionInfo});
    EXPECT_TRUE(testsupport::shows(testsupport::waitBoxText(), "正在检查版本更新"));
}

TEST_F(StartScreen, EveryDecisionWithoutADownloadReachesTheLoginScreen) {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices fresh;
        usePorts(fresh.update().port(), fresh.gateway().port());
        fresh.setDecision(c.result, c.packages);
        bool sawBar = false, sawToast = false;
        ASSERT_TRUE(startAndWait([&] {
            if (MainSceneLayer* s = startScreen()) {
                LoadingLayer* l = s->getLoadingLayer();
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
    EXPECT_FALSE(startScreen()->isLoginPhase());
    pressOkAndExpectTheExit();
}

TEST_F(StartScreen, AFailedConnectionToTheLoginGatewayOpensTheSameExitBox) {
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
    support::pumpFor(300);
    EXPECT_EQ(services.gateway().accepted(), 0) << "no login after a failed update";
    EXPECT_FALSE(onLoginScreen());
    EXPECT_EQ(eng::UserDefault::getInstance()->getIntegerForKey(MyAssetsManager::kRetCodeKey), 1);
}

TEST_F(StartScreen, TheFirstRunUnpacksThePackagedResources) {
    std::string good = roots.root() + "good.apk", broken = roots.root() + "broken.apk";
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
        fs::remove(roots.writablePath() + "res_version");
        fs::remove_all(roots.writablePath() + "gui");
        roots.addResource(MyAssetsManager::kProbeResource, "<plist/>");
        eng::FileUtils::getInstance()->addSearchPath(roots.resourceDir());
        setenv("VELMORA_APK_PATH", c.apk.c_str(), 1);
        eng::LogCapture log;
        bool sawWait = false, sawToast = false;
        ASSERT_TRUE(startAndWait([&] {
            if (testsupport::shows(testsupport::waitBoxText(), "正在解压资源，请稍候")) sawWait = true;
            if (c.toast && testsupport::shows(testsupport::toastText(), c.toast)) sawToast = true;
            return onLoginScreen();
        }));
        EXPECT_EQ(fs::exists(roots.writablePath() + "gui/x.txt"), c.unpacked);
        EXPECT_FALSE(fs::exists(roots.writablePath() + "classes.dex")) << "only what lies under assets/";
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
