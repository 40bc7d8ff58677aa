// The road from the application's start, against the local services: an update whose
// transfer is cut and resumed at the next start, the login, and on into the map scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AppDelegate.h"
#include "Common/GlobalData.h"
#include "Common/ServerHost.h"
#include "Model/VelmoraWorld.h"
#include "Net/NetManager.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/LoadingLayer.h"
#include "Scene/RoleCreateLayer.h"
#include "Scene/RoleListSceneLayer.h"
#include "Scene/ServerListSceneLayer.h"
#include "Scene/LoginSceneLayer.h"
#include "Scene/MainSceneLayer.h"
#include "Scene/MyAssetsManager.h"
#include "Tlv/Tlv_msgbox.h"
#include "Util/Md5.h"
#include "Util/Utils.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Scene.h"
#include "eng/TempRoots.h"
#include "eng/UserDefault.h"
#include "support/EnterGameBody.h"
#include "support/FakeServices.h"
#include "support/FramePump.h"
#include "support/HttpTestServer.h"
#include "support/LoginPictures.h"
#include "support/ShownTexts.h"
#include "support/ZipWriter.h"

namespace fs = std::filesystem;
using namespace testsupport::login;

namespace {
eng::Director* director() { return eng::Director::getInstance(); }

// Lists the message codes in the order received. A frame starts with a four-byte length, followed
// by the code with its high byte first: bytes 05 04 give 5 * 256 + 4 = 1284. The casts to unsigned
// char keep bytes from 0x80 up from turning negative. Each frame must have at least six bytes.
std::vector<uint16_t> codes(const LoopbackPeer& peer) {
    std::vector<uint16_t> out;
    for (const std::string& f : peer.frames())
        out.push_back(static_cast<uint16_t>((static_cast<unsigned char>(f[4]) << 8) | static_cast<unsigned char>(f[5])));
    return out;
}

// Gives null as soon as another scene runs, so callers that poll across scene changes must test
// the result.
MainSceneLayer* startScreen() {
    eng::Scene* s = director()->getRunningScene();
    return s ? dynamic_cast<MainSceneLayer*>(s->getChildByTag(MAIN_SCENE_TAG)) : nullptr;
}

// Has no parameters, so it can be passed to pumpUntil directly as the condition.
bool onLoginScreen() {
    eng::Scene* s = director()->getRunningScene();
    return s && dynamic_cast<LoginSceneLayer*>(s->getChildByTag(LoginSceneLayer::kLayerTag)) != nullptr;
}
} // namespace

TEST(RoadIntoTheGame, StartUpdateAndLogin) {
    eng::TempRoots roots;
    addLoginPictures(roots);
    setenv("VELMORA_IMEI", "imei-4711", 1);
    FakeServices services;
    HttpTestServer http;
    // Host and ports must be set before the application starts, so that its first connection
    // already goes to the local services.
    ServerHost::setCommandLineHost("127.0.0.1");
    ServerHost::setCommandLinePorts(services.update().port(), services.gateway().port());

    std::string zipPath = roots.root() + "update.zip";
    // Large enough that the transfer takes many frames at the limited rate set below.
    std::string payload(400 * 1024, 'r');
    ASSERT_TRUE(testsupport::writeZip(zipPath, {{"gui/new.txt", "updated"}, {"big.bin", payload}}));
    std::ifstream in(zipPath, std::ios::binary);
    std::string package((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Half the package: the first transfer delivers bytes 0 to cut - 1, and the second has to
    // begin at cut.
    const int64_t cut = static_cast<int64_t>(package.size()) / 2;
    HttpTestServer::Route route;
    route.body = package;
    route.cutAfter = cut;
    route.faultyRequests = 1;         // the first transfer is cut, the next one is whole
    route.bytesPerSecond = 1 << 20;   // slow enough for the bar to move
    http.serve("/update.zip", route);
    // The checksum covers the whole package, so the two halves must join without a gap or an
    // overlap. The 2 is the resource version expected after the update.
    services.offerPackage(1, http.url("/update.zip"), Md5::of(package), 2);

    // Captures from before the launch, so the check for secrets at the end covers the whole road.
    eng::LogCapture log;
    AppDelegate app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    eng::headless::step();
    ASSERT_NE(startScreen(), nullptr);
    eng::headless::advance(MainSceneLayer::kFirstDelay);

    // The first start: the bar shows the transfer until it is cut.
    int shownPercent = 0;
    ASSERT_TRUE(support::pumpUntil(
        [&] {
            if (MainSceneLayer* s = startScreen())
                if (LoadingLayer* l = s->getLoadingLayer(); l && l->isBarVisible())
                    shownPercent = std::max(shownPercent, l->getPercent());
            return testsupport::msgboxText() != "";
        },
        15000));
    EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), "更新出错:1"));
    // Above 0 shows that the bar moved, below 100 that a broken transfer wasn't shown as complete.
    EXPECT_GT(shownPercent, 0);
    EXPECT_LT(shownPercent, 100);
    EXPECT_EQ(codes(services.update()), std::vector<uint16_t>{FakeServices::kVersionInfo});
    // A failed update must not lead on to the login, so the gateway has seen no connection.
    EXPECT_EQ(services.gateway().accepted(), 0);
    // The download has to be over before the restart, or it could still be writing to the file
    // that the next start continues.
    ASSERT_TRUE(support::pumpUntil([] { return MyAssetsManager::activeDownloads() == 0; }));

    // The next start reports the failure, then asks again; the rest is fetched with a range.
    eng::TempRoots::restart();
    director()->replaceScene(MainSceneLayer::scene());
    eng::headless::step();
    eng::headless::advance(MainSceneLayer::kFirstDelay);
    ASSERT_TRUE(support::pumpUntil(onLoginScreen, 15000));
    // The first code is from the first start. The second start sends two: the result of the failed
    // update, then a new question for the version.
    EXPECT_EQ(codes(services.update()), (std::vector<uint16_t>{FakeServices::kVersionInfo, FakeServices::kUpdateResult,
                                                              FakeServices::kVersionInfo}));
    std::vector<HttpTestServer::Request> requests = http.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("range"), "");
    // The range is open at its end and begins with the first byte not yet received.
    EXPECT_EQ(requests[1].header("range"), "bytes=" + std::to_string(cut) + "-");
    EXPECT_EQ(MyAssetsManager::getResVersionCode(), 2);
    EXPECT_TRUE(roots.readFile("data/gui/new.txt") == std::optional<std::string>("updated"));

    // The login screen, and what a player types into it.
    eng::headless::step();
    ASSERT_TRUE(onLoginScreen());
    auto* screen = dynamic_cast<LoginSceneLayer*>(director()->getRunningScene()->getChildByTag(LoginSceneLayer::kLayerTag));
    // Emptied first, so the typed text is all the fields hold, whatever was filled in before.
    screen->setAccountText("");
    screen->setPasswordText("");
    typeInto(kAccountBox, "traveller");
    typeInto(kPasswordBox, "s3cret");
    eng::headless::tap(kLogin);
    ASSERT_TRUE(support::pumpUntil([&] { return services.gateway().frames().size() == 1; }));
    std::string request = services.gateway().frames()[0];
    EXPECT_EQ(codes(services.gateway()), std::vector<uint16_t>{FakeServices::kAccountRequest});
    // Positions in the raw request: the two fields must be present, and the name must come before
    // the password.
    size_t name = request.find(R"("name":"traveller")"), pwd = request.find(R"("pwd":"s3cret")");
    EXPECT_NE(request.find(R"("code":1284)"), std::string::npos);
    ASSERT_NE(name, std::string::npos);
    ASSERT_NE(pwd, std::string::npos);
    EXPECT_LT(name, pwd);

    // Neither the password nor the device's identifiers reach the log.
    support::pumpFor(100);
    EXPECT_FALSE(log.contains("s3cret"));
    EXPECT_FALSE(log.contains("imei-4711"));

    // The connection, the host settings and the environment variable belong to the process, so
    // they are undone for the tests that follow.
    NetManager::g_close();
    ServerHost::setCommandLineHost("");
    ServerHost::setCommandLinePorts(0, 0);
    unsetenv("VELMORA_IMEI");
}

// From the application's start through login, the server list and the role screens into
// the map scene, against the update service, the gateway and the game server.
namespace {
using support::WireBytes;

// Cuts off the header of four length bytes and two code bytes, leaving what WireBytes builds.
std::string body(const std::string& frame) { return frame.substr(6); }

// Finds a layer of the running scene by tag and type. The result is null while another scene runs,
// so it can serve as a condition to wait on.
template <class Layer>
Layer* shown(int tag) {
    eng::Scene* s = director()->getRunningScene();
    return s ? dynamic_cast<Layer*>(s->getChildByTag(tag)) : nullptr;
}

// Design 960 x 540, centre (480, 270).
const eng::Vec2 kFirstServerCell(480 - 335 + 167.5f, 270 + 180 - 36);
const eng::Vec2 kServerBack(480 - 255, 270 - 163);
const eng::Vec2 kCreateButton(960 - 164, 35);
const eng::Vec2 kEnterButton(480 + 200, 50);

// Holds what a whole road needs: temporary folders, local services and the application. The
// application is only constructed here; each test launches it itself, after it has set up names or
// roles in the services. The constructor has pointed the hosts and ports at the services by then.
struct Road {
    eng::TempRoots roots;
    FakeServices services;
    AppDelegate app;
    Road() {
        support::useGeneratedResources();
        addLoginPictures(roots);
        setenv("VELMORA_IMEI", "imei-4711", 1);
        // The role screen acts differently on its first and second visit, and the count outlives a
        // test, so each road starts it anew.
        RoleListSceneLayer::resetVisitsForTest();
        ServerHost::setCommandLineHost("127.0.0.1");
        ServerHost::setCommandLinePorts(services.update().port(), services.gateway().port());
    }
    ~Road() {
        // The order matters: first the connection ends, so no more messages arrive. Then an empty
        // scene replaces the current one and two frames let the old one go. Only after that are
        // the role and the world freed, which the old scene may still use.
        NetManager::g_close();
        director()->replaceScene(eng::Scene::create());
        eng::headless::step();
        eng::headless::step();
        GlobalData::freeMainRole();
        // Asked first because a road that ended early may not have made a world.
        if (VelmoraWorld::hasInstance()) VelmoraWorld::destroyInstance();
        ServerHost::setCommandLineHost("");
        ServerHost::setCommandLinePorts(0, 0);
        unsetenv("VELMORA_IMEI");
    }
    // The start screen, its 2 s and the update decision, then the login screen and a login.
    void startAndLogIn(const std::string& name) {
        eng::headless::advance(MainSceneLayer::kFirstDelay);
        ASSERT_TRUE(support::pumpUntil(onLoginScreen, 15000));
        logIn(name);
    }
    // Expects the login screen to be up already, which lets a test log in a second time without
    // repeating the launch.
    void logIn(const std::string& name) {
        auto* screen = shown<LoginSceneLayer>(LoginSceneLayer::kLayerTag);
        ASSERT_NE(screen, nullptr);
        screen->setAccountText("");
        screen->setPasswordText("");
        typeInto(kAccountBox, name);
        typeInto(kPasswordBox, "pw");
        eng::headless::tap(kLogin);
        // The server list appears once the gateway has answered, so its arrival also proves that
        // the login was accepted.
        ASSERT_TRUE(support::pumpUntil([] { return shown<ServerListSceneLayer>(ServerListSceneLayer::kTag) != nullptr; }));
        eng::headless::step();
    }
    void pickTheServer() {
        eng::headless::tap(kFirstServerCell);
        ASSERT_TRUE(support::pumpUntil([] { return shown<RoleListSceneLayer>(RoleListSceneLayer::kLayerTag) != nullptr; }));
        eng::headless::advance(1.2f);  // the slide in; touches wait for its end
        support::pumpFor(100);
    }
    // The scene exists before its map is ready, so both are asked for; the first test also
    // protects the use of the scene pointer afterwards.
    bool onMap() { return GameScene::curGameScene && GameScene::isSceneMapReady(); }
};
} // namespace

TEST(RoadIntoTheGame, FromApplicationStartToTheMapScene) {
    Road road;
    // Set before the launch, so the service has it ready when the creation screen asks for a name.
    road.services.setSuggestedName("name");
    ASSERT_TRUE(road.app.applicationDidFinishLaunching());
    eng::headless::step();
    road.startAndLogIn("traveller");
    EXPECT_EQ(codes(road.services.update()), std::vector<uint16_t>{FakeServices::kVersionInfo});
    EXPECT_EQ(codes(road.services.gateway()), std::vector<uint16_t>{FakeServices::kAccountRequest});

    // The one server: a tap connects and asks for the roles; none, so creation opens.
    road.pickTheServer();
    ASSERT_TRUE(support::pumpUntil([] { return RoleCreateLayer::getInstance() != nullptr; }));
    // The creation screen asks for a name by itself, so two messages arrive after a single tap.
    ASSERT_TRUE(support::pumpUntil([&] { return road.services.game().frames().size() == 2; }));
    std::vector<std::string> sent = road.services.game().frames();
    EXPECT_EQ(body(sent[0]), WireBytes().str16("acc-traveller").i32(FakeServices::kServerId).str());
    EXPECT_EQ(codes(road.services.game()),
              (std::vector<uint16_t>{FakeServices::kRoleListRequest, FakeServices::kNameRequest}));
    // Waits for the suggested name to reach the input field, because the create message below must
    // carry it.
    ASSERT_TRUE(support::pumpUntil([] { return RoleCreateLayer::getInstance()->getNikeName() == "name"; }));

    // Create: the new list comes back with the role, and the second visit enters by itself.
    eng::headless::tap(kCreateButton);
    // One tap sets off the whole chain of creating, listing again and entering, hence the longer
    // limit.
    ASSERT_TRUE(support::pumpUntil([&] { return road.onMap(); }, 10000));
    sent = road.services.game().frames();
    ASSERT_EQ(codes(road.services.game()),
              (std::vector<uint16_t>{FakeServices::kRoleListRequest, FakeServices::kNameRequest,
                                     FakeServices::kCreateRole, FakeServices::kEnterGame}));
    EXPECT_EQ(body(sent[2]), WireBytes().u16(0).str16("acc-traveller").i32(100).str16("name").str16("").str16("imei-4711").str());
    // The service chooses the id, so it is read back from there; the enter message must carry the
    // same one.
    int roleId = road.services.roles().at(0).id;
    EXPECT_EQ(body(sent[3]), WireBytes().str16("acc-traveller").i32(roleId).i32(0).i32(0).i32(960).i32(540).str());
    EXPECT_EQ(GameScene::curGameScene->getMapLayer()->getMapId(), FakeServices::kMapId);
    // Runs on for a while to show that the automatic entry sends its message once and no fifth one
    // follows.
    support::pumpFor(100);
    EXPECT_EQ(road.services.game().frames().size(), 4u);
}

TEST(RoadIntoTheGame, WithOneRoleThePlayerTapsEnter) {
    Road road;
    road.services.setRoles({{77, "hero", "12", 1, "mzn"}});
    ASSERT_TRUE(road.app.applicationDidFinishLaunching());
    eng::headless::step();
    road.startAndLogIn("walker");
    road.pickTheServer();
    // With a role in the list there is no need to create one, and on a first visit the game isn't
    // entered without a tap.
    EXPECT_EQ(RoleCreateLayer::getInstance(), nullptr);  // the first visit opens nothing
    eng::headless::tap(kEnterButton);
    ASSERT_TRUE(support::pumpUntil([&] { return road.onMap(); }, 10000));
    std::vector<std::string> sent = road.services.game().frames();
    // No name or create request in between: the list leads straight to the entry with the existing
    // role.
    ASSERT_EQ(codes(road.services.game()),
              (std::vector<uint16_t>{FakeServices::kRoleListRequest, FakeServices::kEnterGame}));
    EXPECT_EQ(body(sent[1]), WireBytes().str16("acc-walker").i32(77).i32(0).i32(0).i32(960).i32(540).str());
}

TEST(RoadIntoTheGame, BackToLoginTakesTheRoadAgain) {
    Road road;
    road.services.setRoles({{77, "hero", "12", 1, "mzn"}});
    ASSERT_TRUE(road.app.applicationDidFinishLaunching());
    eng::headless::step();
    road.startAndLogIn("walker");
    // Remembered after the first pass, to compare with the list after the second one: starting
    // again must not add the same folders twice.
    std::vector<std::string> paths = eng::FileUtils::getInstance()->getSearchPaths();
    eng::headless::tap(kServerBack);
    // The way back leads to the start screen and not directly to the login, so the delay and the
    // update check are gone through again.
    ASSERT_TRUE(support::pumpUntil([] { return startScreen() != nullptr; }));
    eng::headless::step();
    eng::headless::advance(MainSceneLayer::kFirstDelay);
    ASSERT_TRUE(support::pumpUntil(onLoginScreen, 15000));
    EXPECT_EQ(eng::FileUtils::getInstance()->getSearchPaths(), paths);
    eng::headless::step();
    // The second login uses the same application object; only the screens are new.
    road.logIn("walker");
    road.pickTheServer();
    eng::headless::tap(kEnterButton);
    ASSERT_TRUE(support::pumpUntil([&] { return road.onMap(); }, 10000));
    // One question for the version in each pass, so going back neither skips the update check nor
    // repeats it.
    EXPECT_EQ(codes(road.services.update()), (std::vector<uint16_t>{FakeServices::kVersionInfo, FakeServices::kVersionInfo}));
}
