// The update messages 7, 8 and 9, and the decision towards the login gateway or a download.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Common/ServerHost.h"
#include "Net/NetManager.h"
#include "Net/velmora_msgParse.h"
#include "Net/velmora_update.h"
#include "Scene/LoadingLayer.h"
#include "Scene/MainSceneLayer.h"
#include "Scene/MyAssetsManager.h"
#include "Util/JniUtil.h"
#include "Util/Utils.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Scene.h"
#include "eng/TempRoots.h"
#include "eng/UserDefault.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/NetBytes.h"
#include "support/ShownTexts.h"

using testsupport::be16;
using testsupport::be32;
using testsupport::str16;

namespace {
// Builds the body of message 8 without its code, which receive() passes separately: a text with a
// two-byte length, a 32-bit result, then the JSON list as another such text. For "r", 0 and "[]"
// that is 3 + 4 + 4 = 11 bytes.
std::string decision(const std::string& rsp, int result, const std::string& json) {
    return str16(rsp) + be32(result) + str16(json);
}

std::vector<NetAddress> notFound(const char*, unsigned) { return {}; }

class UpdateDecision : public ::testing::Test {
protected:
    // Besides running before each test, this is called again by ResultsTable for each row, so it
    // has to work both with no scene running and with the previous row's scene still up. That is
    // why it chooses between runWithScene and replaceScene, then steps one frame before looking up
    // the new layer.
    void SetUp() override {
        NetManager::setResolver(notFound);  // the gateway is only named, never reached
        ServerHost::setCommandLineHost("gateway.test");
        // A fresh start screen for every case: what the last one showed goes with its scene.
        auto* director = eng::Director::getInstance();
        if (director->getRunningScene()) director->replaceScene(MainSceneLayer::scene());
        else director->runWithScene(MainSceneLayer::scene());
        eng::headless::step();
        start = dynamic_cast<MainSceneLayer*>(
            eng::Director::getInstance()->getRunningScene()->getChildByTag(MAIN_SCENE_TAG));
        ASSERT_NE(start, nullptr);
    }
    // Downloads are waited for first, while the start screen they report to still exists. The
    // resolver and the command-line host are static settings that would otherwise carry over into
    // other tests of the same process.
    void TearDown() override {
        finishDownloads();
        NetManager::g_close();
        NetManager::setResolver(nullptr);
        ServerHost::setCommandLineHost("");
    }
    // A started download fails on its own (the host is a name only); its results must
    // not reach the next case.
    static void finishDownloads() { EXPECT_TRUE(support::pumpUntil([] { return MyAssetsManager::activeDownloads() == 0; })); }
    // Goes through the message dispatcher with code 8, so the table covers the routing as well as
    // the handler. The broken-body test calls update_receive_1 directly instead, to see the
    // handler's own return value.
    int receive(const std::string& body) { return velmora_msgParse(0x0008, body.data(), static_cast<long>(body.size())); }
    // Finds the download manager by type among the start screen's children. Null therefore means
    // that no download was attached to this screen, which is what the login rows expect.
    MyAssetsManager* manager() const {
        for (eng::Node* c : start->getChildren())
            if (auto* m = dynamic_cast<MyAssetsManager*>(c)) return m;
        return nullptr;
    }
    // Going on to the login means a connection object exists, aims at port 8000 of the
    // command-line host, and the screen is in its login phase. The null check comes first, so this
    // can also be asked when no connection was made.
    bool wentToLogin() const {
        return NetManager::_gNetManager && NetManager::_gNetManager->getPort() == 8000 &&
               std::string(NetManager::_gNetManager->getHost()) == "gateway.test" && start->isLoginPhase();
    }

    eng::TempRoots roots;
    eng::LogCapture log;
    // Borrowed from the running scene, not owned here. It is set again by each SetUp and must not
    // be used once the scene has been replaced.
    MainSceneLayer* start = nullptr;
};
} // namespace

// Results 1 and 3 look for an object of type 1, result 2 for one of type 2, and -1, 0 and 4 go to
// the login without reading the list. An announced update whose list holds no usable object also
// ends at the login.
TEST_F(UpdateDecision, ResultsTable) {
    // The package stands first on purpose: a handler that simply took element 0 would hand the
    // .apk to results 1 and 3 and fail those rows.
    const std::string two = R"([{"type":2,"url":"http://u/app.apk","version":9},)"
                            R"({"type":1,"url":"http://u/res.zip","md5":"0f1e","version":5}])";
    struct Case {
        const char* name;
        int result;
        std::string json;
        // Can be true while url is null: the result announced an update, so the wait box and the
        // bar are shown, but the list gave nothing to download and the login follows.
        bool waitBox;
        const char* url;  // null: on to the login
        int kind, version;
        const char* md5;
    } cases[] = {
        {"error", -1, two, false, nullptr, 0, 0, nullptr},
        {"no update", 0, two, false, nullptr, 0, 0, nullptr},
        {"resources: first object of the kind", 1, two, true, "http://u/res.zip", 1, 5, "0f1e"},
        {"resources as 3", 3, two, true, "http://u/res.zip", 1, 5, "0f1e"},
        {"application package", 2, two, true, "http://u/app.apk", 2, 9, ""},
        {"kind from the type, not the url", 1, R"([{"type":1,"url":"http://u/x.apk"}])", true, "http://u/x.apk", 1, 0, ""},
        {"empty list", 1, "[]", true, nullptr, 0, 0, nullptr},
        {"empty url", 1, R"([{"type":1,"url":"","version":5}])", true, nullptr, 0, 0, nullptr},
        {"not an array", 1, R"({"type":1,"url":"http://u/res.zip"})", true, nullptr, 0, 0, nullptr},
        {"not JSON", 1, "[{\"type\":1,", true, nullptr, 0, 0, nullptr},
        {"type of the wrong JSON type", 1, R"([{"type":"1","url":"http://u/r.zip"}])", true, nullptr, 0, 0, nullptr},
        {"url of the wrong JSON type", 1, R"([{"type":1,"url":7}])", true, nullptr, 0, 0, nullptr},
        {"version of the wrong JSON type", 1, R"([{"type":1,"url":"http://u/r.zip","version":"5"}])", true,
         "http://u/r.zip", 1, 0, ""},
        {"result outside the range", 4, two, false, nullptr, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row's download has to end before SetUp replaces the screen it belongs to.
        // The log is cleared after that, so the line looked for below can only come from this
        // row's message.
        finishDownloads();
        SetUp();
        log.clear();
        // A bad list still counts as a handled message and returns 0. Only a body that cannot be
        // read, or a missing start screen, gives -1, as the next test shows.
        EXPECT_EQ(receive(decision("rsp-77", c.result, c.json)), 0);
        EXPECT_TRUE(log.contains("收到版本检测结果：" + std::to_string(c.result)));
        // Comparing two booleans checks both directions: the toast has to appear for -1 and has to
        // be absent for the other results.
        EXPECT_EQ(testsupport::shows(testsupport::toastText(), "更新版本时出现未知错误!"), c.result == -1);
        // The package text is expected only where a package was really chosen. For rows without a
        // wait box the same comparison demands that the resource text is not shown.
        std::string wait = c.url && c.kind == 2 ? "更新版本中，请稍后" : "更新资源中，请稍后";
        EXPECT_EQ(testsupport::shows(testsupport::waitBoxText(), wait), c.waitBox);
        LoadingLayer* loading = start->getLoadingLayer();
        ASSERT_NE(loading, nullptr) << "the start screen's picture";
        EXPECT_TRUE(loading->isVisible());
        EXPECT_EQ(loading->isBarVisible(), c.waitBox) << "the bar shows only for a download";
        EXPECT_FALSE(loading->isFake());
        MyAssetsManager* m = manager();
        if (!c.url) {
            EXPECT_TRUE(wentToLogin());
            EXPECT_EQ(m, nullptr);
            continue;
        }
        EXPECT_EQ(NetManager::_gNetManager, nullptr) << "the update connection is closed";
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getPackageUrl(), c.url);
        EXPECT_EQ(m->getVersion(), c.version);
        EXPECT_EQ(m->updateType, c.kind);
        EXPECT_EQ(m->responseCode, "rsp-77");
        EXPECT_EQ(m->md5, c.md5) << "kept for the check before unpacking";
        EXPECT_EQ(m->getDelegate(), static_cast<MyAssetsManagerDelegateProtocol*>(start));
        EXPECT_TRUE(m->isUpdateRequested());
        // Resources are stored under the SD path, a package under the local resource path. The
        // expected path gets a closing slash if it lacks one; an empty path is skipped because
        // back() needs at least one character.
        std::string path = c.kind == 1 ? JniUtil::getSDPath() : Utils::getLocalResourcePath("");
        if (!path.empty() && path.back() != '/') path += '/';
        EXPECT_EQ(m->getStoragePath(), path);
    }
}

TEST_F(UpdateDecision, WithoutTheStartScreenOrWithABrokenBodyNothingHappens) {
    const std::string good = decision("r", 0, "[]");
    auto direct = [](const std::string& b) { return update_receive_1(b.data(), static_cast<long>(b.size())); };
    // Cuts the 11-byte body at lengths 0 to 10, so the end falls inside and between the fields in
    // turn. Each prefix has to be refused as a whole.
    for (size_t cut = 0; cut < good.size(); ++cut) EXPECT_EQ(direct(good.substr(0, cut)), -1) << cut;
    // The text and the result before it are complete, so the length 0xFFFF, read as -1 in 16
    // signed bits, is the only thing left to refuse.
    EXPECT_EQ(direct(str16("r") + be32(0) + "\xff\xff"), -1) << "negative length";
    // The good body carries result 0, which would open the gateway connection. Still having none
    // shows that the body is read to its end before anything is acted on.
    EXPECT_EQ(NetManager::_gNetManager, nullptr);

    // An empty scene has no start screen under the tag, so the very bytes that are otherwise valid
    // now give -1 and open no connection.
    eng::Director::getInstance()->replaceScene(eng::Scene::create());
    eng::headless::step();
    EXPECT_EQ(direct(good), -1);
    EXPECT_EQ(NetManager::_gNetManager, nullptr);
}

namespace {
class UpdateSend : public ::testing::Test {
protected:
    void SetUp() override {
        NetManager::g_connect("127.0.0.1", peer.port());
        // The connection is made in the background, so the frames are pumped until it reaches
        // state 2. The tests can then send at once and compare what the peer received.
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    void TearDown() override { NetManager::g_close(); }
    // Waits for at least one frame and returns the latest, its four-byte length included. With
    // none received it returns an empty string, so the comparison in the caller fails instead of
    // indexing an empty vector.
    std::string onlyFrame() {
        EXPECT_TRUE(peer.waitForFrames(1));
        auto f = peer.frames();
        return f.empty() ? std::string() : f.back();
    }
    eng::TempRoots roots;
    LoopbackPeer peer;
};
} // namespace

// The length does not count itself: 2 for the code, 4 for the zero, 6 for three empty texts of two
// length bytes each, and 16 for four integers make 28. The 1 is the resource version used when no
// version file was written.
TEST_F(UpdateSend, VersionInfoWithEmptyTextsIsTheFixed28ByteBody) {
    update_uploadVersionInfo();
    EXPECT_TRUE(onlyFrame() == be32(28) + be16(7) + be32(0) + std::string(6, '\0') + be32(2) + be32(1) + be32(-1) +
                                   be32(-1));
}

TEST_F(UpdateSend, VersionInfoCarriesTheStoredAccountAndTheResourceVersion) {
    GlobalData::setLocalAccount("u-42");
    // The version file holds the four raw bytes of an int in the machine's own order, while the
    // message sends the number as be32. The account fills the first of the three texts and adds
    // four bytes, so 28 becomes 32.
    int32_t v = 7;
    roots.writeFile("data/res_version", std::string(reinterpret_cast<const char*>(&v), 4));
    update_uploadVersionInfo();
    EXPECT_TRUE(onlyFrame() == be32(32) + be16(7) + be32(0) + str16("u-42") + std::string(4, '\0') + be32(2) +
                                   be32(7) + be32(-1) + be32(-1));
}

TEST_F(UpdateSend, UpdateResultIsCompactJsonInMemberOrderWithEscaping) {
    struct Case {
        int type;
        std::string url, rsp;
        int result;
        std::string json;
    } cases[] = {
        {1, "", "", 0, R"({"type":1,"url":"","result":0})"},
        {2, "http://h/a b\"q\\\n\x01\xe4\xb8\xad", "rc", 1, "{\"type\":2,\"url\":\"http://h/a b\\\"q\\\\\\n\\u0001\xe4\xb8\xad\",\"result\":1}"},
    };
    for (const auto& c : cases) update_sendUpdateResult(c.type, c.url.c_str(), c.rsp.c_str(), c.result);
    ASSERT_TRUE(peer.waitForFrames(2));
    for (size_t i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        // The result travels twice, as an integer and inside the JSON, whereas the response code
        // appears only as the text in front and not in the JSON.
        std::string body = be16(9) + str16(c.rsp) + be32(0) + be32(c.result) + str16(c.json);
        EXPECT_TRUE(peer.frames()[i] == be32(static_cast<int>(body.size())) + body) << i;
    }
}

TEST_F(UpdateSend, StoredResultIsReportedOnceAndCleared) {
    MyAssetsManager::saveUpdateResult(1, "http://u/res.zip", "rc-1", 1);
    MyAssetsManager::sendUpdateResultToServer();
    std::string json = R"({"type":1,"url":"http://u/res.zip","result":1})";
    std::string body = be16(9) + str16("rc-1") + be32(0) + be32(1) + str16(json);
    EXPECT_TRUE(onlyFrame() == be32(static_cast<int>(body.size())) + body);
    EXPECT_EQ(eng::UserDefault::getInstance()->getStringForKey(MyAssetsManager::kRetUrlKey), "");
    MyAssetsManager::sendUpdateResultToServer();
    // A frame that must not come cannot be waited for, so the loop is pumped for a while to give a
    // second report time to arrive before the count is checked.
    support::pumpFor(120);
    EXPECT_EQ(peer.frames().size(), 1u) << "nothing stored, nothing sent";
}
