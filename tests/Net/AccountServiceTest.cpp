// The account service: requests in 0x0501, the reply 0x0507, stored account, server list.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Net/NetManager.h"
#include "Net/ServerListInfo.h"
#include "Net/velmora_account.h"
#include "Net/velmora_msgParse.h"
#include "Scene/MainSceneLayer.h"
#include "Scene/ServerListSceneLayer.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Scene.h"
#include "eng/TempRoots.h"
#include "eng/UserDefault.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/NetBytes.h"
#include "support/ShownTexts.h"
#include "Tlv/Tlv_msgbox.h"

using testsupport::be16;
using testsupport::be32;
using testsupport::str16;

namespace {
// Sends account requests to a loopback peer and compares the frames byte for byte, then feeds
// replies to the handler and checks the stored account, the message box and the server list. The
// request cases need a live connection, so their fixture connects first and closes afterwards. The
// reply cases pass bytes straight to the handler while a start screen is running, because the
// server list opens as a child of that scene. The current account in GlobalData outlives a case
// and is therefore cleared on both sides of it.
class AccountRequests : public ::testing::Test {
protected:
    void SetUp() override {
        NetManager::g_connect("127.0.0.1", peer.port());
        // The connection comes up while frames are pumped. Waiting for state 2 makes a failed
        // connect show here and not as a missing frame later.
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    void TearDown() override { NetManager::g_close(); }
    eng::TempRoots roots;  // a desktop host without IMEI or IMSI
    eng::LogCapture log;
    LoopbackPeer peer;
};
} // namespace

// The frame starts with a big-endian length of 0x4B = 75, which counts the 2 bytes of the message
// number, the 2 bytes of the string length (0x47 = 71) and the 71 bytes of JSON, but not its own 4
// bytes: 4 + 75 = 79.
TEST_F(AccountRequests, OneKeyRegistrationIsThe79ByteFrame) {
    account_register_onekey();
    ASSERT_TRUE(peer.waitForFrames(1));
    const std::string json = R"({"code":1282,"msg":{"chnid":"quenlark","gameid":0,"imei":"","imsi":""}})";
    ASSERT_EQ(json.size(), 71u);
    // The explicit size of 8 is needed because the header begins with zero bytes, at which a plain
    // C string would end.
    std::string golden = std::string("\x00\x00\x00\x4B\x05\x01\x00\x47", 8) + json;
    EXPECT_EQ(golden.size(), 79u);
    EXPECT_TRUE(peer.frames()[0] == golden);
}

TEST_F(AccountRequests, EveryRequestWritesItsMembersInOrderAndNeverLogsThem) {
    // The rows cover the escaping of quotes, backslashes and line breaks, UTF-8 text passed
    // through unescaped, and null arguments, which are written as empty strings.
    struct Case {
        std::function<void()> send;
        std::string json;
    } cases[] = {
        {[] { account_register("n\"1", "p\\w"); },
         R"({"code":1283,"msg":{"name":"n\"1","pwd":"p\\w","chnid":"quenlark","gameid":0,"imei":"","imsi":""}})"},
        {[] { account_login("旅人", "pw-Secret-1"); },
         "{\"code\":1284,\"msg\":{\"name\":\"旅人\",\"pwd\":\"pw-Secret-1\",\"chnid\":\"quenlark\",\"gameid\":0}}"},
        {[] { account_login3d("tok\n"); }, R"({"code":1285,"msg":{"auth":"tok\n","3rd":1,"gameid":0}})"},
        {[] { account_resetpwd("n", "pw-Secret-old", "pw-Secret-new"); },
         R"({"code":1286,"msg":{"name":"n","pwd_o":"pw-Secret-old","pwd":"pw-Secret-new"}})"},
        {[] { account_login(nullptr, nullptr); }, R"({"code":1284,"msg":{"name":"","pwd":"","chnid":"quenlark","gameid":0}})"},
    };
    // The requests all go out before a frame is looked at. They share one connection, so frame i
    // belongs to row i.
    for (auto& c : cases) c.send();
    ASSERT_TRUE(peer.waitForFrames(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string& j = cases[i].json;
        // The outer length is taken from the finished body, so it counts the message number and
        // the string length along with the JSON.
        std::string body = be16(0x0501) + str16(j);
        EXPECT_TRUE(peer.frames()[i] == be32(static_cast<int>(body.size())) + body) << j;
    }
    // The login and password change rows share the word Secret in their passwords, and the channel
    // id appears in three kinds of request. Logging a password or one of those JSON texts would
    // therefore be found here.
    for (const auto& l : log.lines()) {
        EXPECT_EQ(l.find("Secret"), std::string::npos) << l;
        EXPECT_EQ(l.find("quenlark"), std::string::npos) << l;
    }
}

TEST_F(AccountRequests, ARequestTooLongForItsLengthIsNotSentCut) {
    // The string length has 16 bits and ends at 65535. A name of 70000 bytes cannot be expressed,
    // and a wrapped length would put the peer out of step with the stream.
    account_login(std::string(70000, 'n').c_str(), "p");
    EXPECT_TRUE(log.contains("too long, not sent"));
    account_login("n", "p");
    ASSERT_TRUE(peer.waitForFrames(1));
    // A second frame could arrive just after the first, so pumping goes on for a while before the
    // count is taken.
    support::pumpFor(120);
    EXPECT_EQ(peer.frames().size(), 1u);
}

namespace {
// A reply body is a 16-bit length followed by the JSON. The message number is not part of it, as
// the handler receives what comes after it.
std::string reply(const std::string& json) { return str16(json); }

class AccountReply : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh start screen for every case: what the last one showed goes with its scene.
        auto* director = eng::Director::getInstance();
        // The director lives on between cases: the first one has to start a scene, later ones
        // replace the running scene.
        if (director->getRunningScene()) director->replaceScene(MainSceneLayer::scene());
        else director->runWithScene(MainSceneLayer::scene());
        // One frame is run so that the new scene is the running one before a reply is handled.
        eng::headless::step();
        GlobalData::setAccount("");
    }
    void TearDown() override { GlobalData::setAccount(""); }
    int receive(const std::string& body) { return account_receive_1(body.data(), static_cast<long>(body.size())); }
    // Runs a frame first, so that a list opened by the reply is in place. Returns null when no
    // scene runs, when the tag is not found or when the child has another type.
    ServerListSceneLayer* serverList() {
        eng::headless::step();
        eng::Scene* s = eng::Director::getInstance()->getRunningScene();
        return s ? dynamic_cast<ServerListSceneLayer*>(s->getChildByTag(ServerListSceneLayer::kTag)) : nullptr;
    }
    // Reads the settings as they are on disk, not through the settings object. A missing file
    // gives an empty string, in which a search finds nothing.
    std::string settingsFile() {
        return eng::FileUtils::getInstance()
            ->getStringFromFile(eng::UserDefault::getInstance()->getFilePath())
            .value_or("");
    }
    // Settings go to temporary directories, so a case neither finds nor leaves stored accounts.
    eng::TempRoots roots;
    eng::LogCapture log;
};

const char* kServers = R"([{"id":3,"name":"东","ip":"10.0.0.3","port":9001,"ancStat":1,"netStat":300,"msg":""},)"
                       R"({"id":4,"name":"西","ip":"10.0.0.4","port":9002,"ancStat":2,"netStat":200,"msg":"满"}])";
} // namespace

TEST_F(AccountReply, SuccessStoresTheAccountAndOpensTheServerList) {
    std::string json = std::string(R"({"rst":0,"code":1284,"msg":{"account":"u-9","name":"walker","pwd":"pw-Secret-9","sevrs":)") +
                       kServers + "}}";
    // This case takes the way through the dispatcher, by message number. Both temporaries made by
    // reply live until the call has returned, so the data pointer stays valid.
    EXPECT_EQ(velmora_msgParse(0x0507, reply(json).data(), static_cast<long>(reply(json).size())), 0);
    EXPECT_STREQ(GlobalData::getAccount(), "u-9");
    EXPECT_EQ(GlobalData::getLocalAccount(), "u-9");
    EXPECT_EQ(GlobalData::getLocalAccountName(), "walker");
    EXPECT_EQ(GlobalData::getLocalAccountPwd(), "pw-Secret-9");
    std::string file = settingsFile();
    // Finding the name proves that the settings were written; without it, the password check below
    // would also pass on a missing file.
    EXPECT_NE(file.find("walker"), std::string::npos);
    EXPECT_EQ(file.find("pw-Secret-9"), std::string::npos) << "the password never reaches the settings file";
    for (const auto& l : log.lines()) EXPECT_EQ(l.find("pw-Secret-9"), std::string::npos) << l;

    ServerListSceneLayer* layer = serverList();
    ASSERT_NE(layer, nullptr);
    const ServerListInfo* list = layer->getServerList();
    ASSERT_EQ(list->count, 2);
    const ServerInfo& a = list->entries[0];
    EXPECT_EQ(a.id, 3);
    EXPECT_STREQ(a.name, "东");
    EXPECT_STREQ(a.ip, "10.0.0.3");
    EXPECT_EQ(a.port, 9001);
    EXPECT_EQ(a.ancStat, 1);
    // The state is kept in a signed 8-bit value: 300 - 256 = 44, and 200 for the second server
    // becomes 200 - 256 = -56.
    EXPECT_EQ(a.netStat, 44);
    EXPECT_EQ(a.msg, nullptr) << "an empty string is kept as null";
    EXPECT_EQ(list->entries[1].netStat, -56);
    EXPECT_STREQ(list->entries[1].msg, "满");
    // The log shows the state after the narrowing, and a null message as empty text.
    EXPECT_TRUE(log.contains("******id=3, name=东, ip=10.0.0.3, port=9001, opstat=1, netstat=44, msg="));
}

TEST_F(AccountReply, RepliesTable) {
    // Codes 1282 to 1286 are handled, and the rows on either side, 1281 and 1287, must change
    // nothing. A login with 1285 sets the current account but leaves the stored one alone.
    struct Case {
        const char* name;
        std::string json;
        const char* account;      // GlobalData::getAccount afterwards
        const char* localAccount;  // the stored setting afterwards
        const char* shown;         // the message box, or null
        bool serverList;
    } cases[] = {
        {"empty server list keeps the login screen",
         R"({"rst":0,"code":1283,"msg":{"account":"u-1","name":"n","pwd":"p","sevrs":[]}})", "u-1", "u-1", nullptr, false},
        {"outside login stores no settings",
         std::string(R"({"rst":0,"code":1285,"msg":{"account":"u-3d","sevrs":)") + kServers + "}}", "u-3d", "", nullptr,
         true},
        {"failure shows its text", R"({"rst":5,"code":1284,"msg":{"info":"密码错误"}})", "", "", "密码错误", false},
        {"failed password change", R"({"rst":1,"code":1286,"msg":{"info":"x"}})", "", "", "x", false},
        {"password change ok", R"({"rst":0,"code":1286,"msg":{}})", "", "", nullptr, false},
        {"code below the handled set", R"({"rst":0,"code":1281,"msg":{"account":"u-no"}})", "", "", nullptr, false},
        {"code above the handled set", R"({"rst":0,"code":1287,"msg":{"account":"u-no"}})", "", "", nullptr, false},
        {"servers not an array", R"({"rst":0,"code":1282,"msg":{"account":"u-2","sevrs":{}}})", "u-2", "u-2", nullptr,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Run again for each row, so that a message box or server list from the row before cannot
        // satisfy this one.
        SetUp();
        // SetUp does not clear the stored setting. Without this line the outside login row would
        // still find u-1 from the row before it.
        eng::UserDefault::getInstance()->setStringForKey(GlobalData::kAccountKey, "");
        log.clear();
        // The result is 0 for refused logins and unhandled codes as well: it says that the reply
        // was well formed, not that the login succeeded.
        EXPECT_EQ(receive(reply(c.json)), 0);
        EXPECT_STREQ(GlobalData::getAccount(), c.account);
        EXPECT_EQ(GlobalData::getLocalAccount(), c.localAccount);
        if (c.shown) EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), c.shown));
        else EXPECT_EQ(testsupport::msgboxText(), "");
        EXPECT_EQ(serverList() != nullptr, c.serverList);
    }
}

TEST_F(AccountReply, MalformedRepliesAreDroppedWithoutTouchingWhatIsStored) {
    GlobalData::setLocalAccountName("kept");
    // 60000 brackets still fit the 16-bit length, so the text gets as far as the JSON parser and
    // its nesting limit is what refuses it.
    std::string deep(60000, '[');
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"empty body", ""},
        {"one byte", "\x01"},
        {"length past the body", be16(50) + R"({"rst":0})"},
        {"not JSON", reply("{\"rst\":0,")},
        {"trailing bytes", reply(R"({"rst":0,"code":1284,"msg":{}} x)")},
        {"array root", reply(R"([1,2])")},
        {"deep nesting", reply(deep)},
        {"rst of another type", reply(R"({"rst":"0","code":1284,"msg":{"account":"u"}})")},
        {"code missing", reply(R"({"rst":0,"msg":{"account":"u"}})")},
        {"msg not an object", reply(R"({"rst":0,"code":1284,"msg":"u"})")},
        {"account missing", reply(R"({"rst":0,"code":1284,"msg":{"name":"evil"}})")},
        {"account of another type", reply(R"({"rst":0,"code":1284,"msg":{"account":7,"name":"evil"}})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(receive(c.body), -1);
        EXPECT_STREQ(GlobalData::getAccount(), "");
        // Two rows carry a name next to a missing or mistyped account. The account must be checked
        // before anything is stored, or the name would change here. Nothing is reset between rows,
        // so a stray write also shows in the rows after it.
        EXPECT_EQ(GlobalData::getLocalAccountName(), "kept");
    }
    // Members of other types in a good reply are only absent: nothing asserts, nothing leaks.
    std::string odd = R"({"rst":0,"code":1284,"msg":{"account":"u-5","name":5,"pwd":[],"info":1,)"
                      R"("sevrs":[7,{"id":"1","name":2,"ip":null,"port":1.5,"netStat":{}},{"id":99999999999}]}})";
    EXPECT_EQ(receive(reply(odd)), 0);
    EXPECT_EQ(GlobalData::getLocalAccountName(), "kept") << "a missing name leaves the stored one";
    ServerListSceneLayer* layer = serverList();
    ASSERT_NE(layer, nullptr);
    // The bare number 7 still takes up an entry, so indexes match the positions in the array.
    ASSERT_EQ(layer->getServerList()->count, 3);
    EXPECT_EQ(layer->getServerList()->entries[1].ip, nullptr);
    // 99999999999 does not fit a 32-bit int, so the id is treated as absent and reads 0.
    EXPECT_EQ(layer->getServerList()->entries[2].id, 0);
}

TEST_F(AccountReply, AServerWithoutAUsableAddressSaysSoInsteadOfConnecting) {
    // The first three servers fail on port 0, on port 65536, one past the largest, and on an
    // address of 256 characters. The last two carry a text of their own.
    std::string longIp(256, '1');
    std::string servers = R"([{"id":1,"ip":"10.0.0.1","port":0},{"id":2,"ip":"10.0.0.1","port":65536},)"
                          R"({"id":3,"ip":")" + longIp + R"(","port":80},{"id":4,"port":80,"msg":"维护中"},)"
                          R"({"id":5,"ip":"10.0.0.1","port":80,"netStat":-1,"msg":"已满"}])";
    ASSERT_EQ(receive(reply(R"({"rst":0,"code":1284,"msg":{"account":"u","sevrs":)" + servers + "}}")), 0);
    ServerListSceneLayer* layer = serverList();
    ASSERT_NE(layer, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(layer->connectServer(i)) << i;
        EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), "服务器地址无效，无法连接。")) << i;
        // Closing the box makes sure that the next round sees a box of its own and not this one.
        Tlv_msgbox::closeMsgBox();
    }
    // This entry has no address either, but its own text is shown, so the server's message takes
    // precedence over the address error.
    EXPECT_FALSE(layer->connectServer(3));
    EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), "维护中"));
    EXPECT_FALSE(layer->connectServer(4));
    EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), "已满"));
    // Index 5 is one past the five entries and is refused.
    EXPECT_FALSE(layer->connectServer(5));
    // A null manager shows that none of the calls above began to connect.
    EXPECT_EQ(NetManager::_gNetManager, nullptr);
}

TEST_F(AccountReply, ChoosingAServerConnectsAndAsksForTheRoleList) {
    LoopbackPeer peer;
    // The peer picks its port at run time, so the server list is put together around it.
    std::string servers = R"([{"id":7,"ip":"127.0.0.1","port":)" + std::to_string(peer.port()) + "}]";
    ASSERT_EQ(receive(reply(R"({"rst":0,"code":1284,"msg":{"account":"u-7","sevrs":)" + servers + "}}")), 0);
    ServerListSceneLayer* layer = serverList();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->connectServer(0));
    ASSERT_TRUE(support::pumpUntil([&] { return !peer.frames().empty(); }));
    const std::string f = peer.frames()[0];
    // The first frame holds the account from the reply and the chosen server's id as 32 bits. Its
    // length field leaves out its own 4 bytes, hence the size minus 4.
    EXPECT_TRUE(f == be32(static_cast<int>(f.size()) - 4) + be16(0x1005) + str16("u-7") + be32(7));
    // The fixture's TearDown does not close connections, and the case before this one expects a
    // null manager, so the connection is closed here.
    NetManager::g_close();
}
