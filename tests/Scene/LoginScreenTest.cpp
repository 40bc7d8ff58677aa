// The login screen: empty boxes are refused here, filled ones go to the account service.
#include <gtest/gtest.h>

#include <string>

#include "Common/GlobalData.h"
#include "Net/NetManager.h"
#include "Scene/LoginSceneLayer.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "eng/TempRoots.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/ShownTexts.h"

namespace {
class LoginScreen : public ::testing::Test {
protected:
    void SetUp() override {
        NetManager::g_connect("127.0.0.1", peer.port());
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
        eng::Director::getInstance()->runWithScene(LoginSceneLayer::scene());
        eng::headless::step();
        screen = dynamic_cast<LoginSceneLayer*>(
            eng::Director::getInstance()->getRunningScene()->getChildByTag(LoginSceneLayer::kLayerTag));
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override { NetManager::g_close(); }

    eng::TempRoots roots;
    LoopbackPeer peer;
    LoginSceneLayer* screen = nullptr;
};
} // namespace

TEST_F(LoginScreen, EmptyBoxesAreRefusedInOrderAndNothingIsSent) {
    struct Case {
        const char* account;
        const char* password;
        const char* refusal;
    } cases[] = {
        {"", "", "请输入您的账号和密码！"},
        {"", "pw", "请在账号框中输入您的账号！"},
        {"name", "", "请在密码框种输入您的密码！"},
    };
    for (const Case& c : cases) {
        for (bool login : {true, false}) {
            screen->setAccountText(c.account);
            screen->setPasswordText(c.password);
            login ? screen->onClickLogin() : screen->onClickReg();
            eng::headless::step();
            EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), c.refusal)) << c.refusal;
            EXPECT_EQ(testsupport::waitBoxText(), "") << c.refusal;
            Tlv_msgbox::closeMsgBox();
            eng::headless::step();
        }
    }
    support::pumpFor(30);
    EXPECT_TRUE(peer.frames().empty());
}

TEST_F(LoginScreen, FilledBoxesSendTheirTextsUnchangedAndWait) {
    screen->setAccountText(" name ");
    screen->setPasswordText("pw");
    screen->onClickLogin();
    screen->onClickReg();
    eng::headless::step();
    EXPECT_TRUE(testsupport::shows(testsupport::waitBoxText(), "请稍候..."));
    screen->onClickRegOnekey();
    ASSERT_TRUE(peer.waitForFrames(3));
    EXPECT_NE(peer.frames()[0].find(R"("code":1284,"msg":{"name":" name ","pwd":"pw")"), std::string::npos);
    EXPECT_NE(peer.frames()[1].find(R"("code":1283)"), std::string::npos);
    EXPECT_NE(peer.frames()[2].find(R"("code":1282)"), std::string::npos);
    Tlv_waitMsgbox::closeWaitMsgBox();
    eng::headless::step();
}

TEST(LoginScreenStart, TheBoxesStartWithTheSavedAccount) {
    eng::TempRoots roots;
    GlobalData::setLocalAccountName("旅人");
    eng::Director::getInstance()->runWithScene(LoginSceneLayer::scene());
    auto* screen = dynamic_cast<LoginSceneLayer*>(
        eng::Director::getInstance()->getRunningScene()->getChildByTag(LoginSceneLayer::kLayerTag));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getAccountText(), "旅人");
    EXPECT_EQ(screen->getPasswordText(), GlobalData::getLocalAccountPwd());
}
