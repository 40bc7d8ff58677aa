// The login screen: empty boxes are refused here, filled ones go to the account service.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Net/NetManager.h"
#include "Scene/LoginSceneLayer.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrame.h"
#include "eng/EditBox.h"
#include "eng/IMEDispatcher.h"
#include "eng/Log.h"
#include "eng/Ref.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TempRoots.h"
#include "eng/TextureCache.h"
#include "support/AllocationReport.h"
#include "support/LoginPictures.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/PictureChildren.h"
#include "support/ShownTexts.h"

namespace {
// Runs the login screen against a peer on the same machine that records the frames it receives.
// The tests here call the click handlers directly; those using LoginForm go through typing and
// taps.
class LoginScreen : public ::testing::Test {
protected:
    void SetUp() override {
        NetManager::g_connect("127.0.0.1", peer.port());
        // Connecting takes some pumping, and the tests count what the peer receives, so the screen
        // is opened only after the state has reached 2.
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
        eng::Director::getInstance()->runWithScene(LoginSceneLayer::scene());
        eng::headless::step();
        // scene() returns the scene around the layer, so the layer is looked up by its tag. The
        // cast gives null for a missing child or one of another type, and the assertion below
        // catches both.
        screen = dynamic_cast<LoginSceneLayer*>(
            eng::Director::getInstance()->getRunningScene()->getChildByTag(LoginSceneLayer::kLayerTag));
        ASSERT_NE(screen, nullptr);
    }
    // Runs before the fixture's members are destroyed, so the connection is closed while the peer
    // still exists.
    void TearDown() override { NetManager::g_close(); }

    // Declared first and therefore destroyed last, after the peer.
    eng::TempRoots roots;
    LoopbackPeer peer;
    LoginSceneLayer* screen = nullptr;
};
} // namespace

// The case of two empty boxes has its own message and must be tested before the single boxes,
// otherwise it would be answered with the account message. Login and registration refuse in the
// same way, so each case runs through both handlers.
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
            // A refused attempt must not open the wait box, which belongs to a request under way.
            EXPECT_EQ(testsupport::waitBoxText(), "") << c.refusal;
            // The box is closed before the next round, so that the text read there cannot be left
            // over from this one.
            Tlv_msgbox::closeMsgBox();
            eng::headless::step();
        }
    }
    // Gives a wrongly sent request time to reach the peer; without the pumping an empty list would
    // prove little.
    support::pumpFor(30);
    EXPECT_TRUE(peer.frames().empty());
}

// The spaces around the name must reach the service, so nothing may trim the text on the way. The
// handlers are called directly because the wait box, open after the first request, would take taps
// on the buttons.
TEST_F(LoginScreen, FilledBoxesSendTheirTextsUnchangedAndWait) {
    screen->setAccountText(" name ");
    screen->setPasswordText("pw");
    screen->onClickLogin();
    screen->onClickReg();
    eng::headless::step();
    EXPECT_TRUE(testsupport::shows(testsupport::waitBoxText(), "请稍候..."));
    screen->onClickRegOnekey();
    // The frames are compared by index, so they must arrive in the order of the calls: login,
    // registration, one-key registration.
    ASSERT_TRUE(peer.waitForFrames(3));
    // The pattern stops after the password without closing the object, so it also matches when
    // further fields follow.
    EXPECT_NE(peer.frames()[0].find(R"("code":1284,"msg":{"name":" name ","pwd":"pw")"), std::string::npos);
    EXPECT_NE(peer.frames()[1].find(R"("code":1283)"), std::string::npos);
    EXPECT_NE(peer.frames()[2].find(R"("code":1282)"), std::string::npos);
    // The boxes are closed by static calls, not through the screen, so the test takes its own wait
    // box down before it ends.
    Tlv_waitMsgbox::closeWaitMsgBox();
    eng::headless::step();
}

// Needs no connection, hence no fixture. The name is saved before the scene is made, because the
// boxes are filled when the screen starts.
TEST(LoginScreenStart, TheBoxesStartWithTheSavedAccount) {
    eng::TempRoots roots;
    GlobalData::setLocalAccountName("旅人");
    eng::Director::getInstance()->runWithScene(LoginSceneLayer::scene());
    auto* screen = dynamic_cast<LoginSceneLayer*>(
        eng::Director::getInstance()->getRunningScene()->getChildByTag(LoginSceneLayer::kLayerTag));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getAccountText(), "旅人");
    // The test saves no password, so the box is compared with whatever the store returns instead
    // of a fixed text.
    EXPECT_EQ(screen->getPasswordText(), GlobalData::getLocalAccountPwd());
}

namespace {
// Design 960 x 540: the centre is (480, 270).
using namespace testsupport::login;

// Adds the screen's pictures and leaves opening it to each test. That way a test can save an
// account or register other pictures first, and can open the screen more than once.
class LoginForm : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before open(), since the taps and position checks need the buttons and sprites
        // made from these pictures.
        addLoginPictures(roots);
        NetManager::g_connect("127.0.0.1", peer.port());
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    void TearDown() override { NetManager::g_close(); }
    // Each call makes a new scene and points screen at its layer; a pointer kept from an earlier
    // call must not be used afterwards.
    void open() {
        eng::Director::getInstance()->runWithScene(LoginSceneLayer::scene());
        eng::headless::step();
        screen = dynamic_cast<LoginSceneLayer*>(
            eng::Director::getInstance()->getRunningScene()->getChildByTag(LoginSceneLayer::kLayerTag));
        ASSERT_NE(screen, nullptr);
    }
    eng::TempRoots roots;
    LoopbackPeer peer;
    LoginSceneLayer* screen = nullptr;
};
} // namespace

// Goes the way a player does, with typed text and tapped buttons. Spaces count as text: two in the
// account box and one in the password box are sent as they are and not refused as empty.
TEST_F(LoginForm, WhatIsTypedAndTappedIsRefusedOrSent) {
    struct Case {
        const char* name;
        const char* account;
        const char* password;
        eng::Vec2 button;
        const char* refusal;  // null: sent
        const char* request;
    } cases[] = {
        {"both empty, login", "", "", kLogin, "请输入您的账号和密码！", nullptr},
        {"both empty, register", "", "", kRegister, "请输入您的账号和密码！", nullptr},
        {"no account", "", "pw1", kLogin, "请在账号框中输入您的账号！", nullptr},
        {"no password", "acc", "", kRegister, "请在密码框种输入您的密码！", nullptr},
        {"spaces are text, sent unchanged", "  ", " ", kLogin, nullptr, R"("code":1284,"msg":{"name":"  ","pwd":" ")"},
        {"register", "acc", "pw2", kRegister, nullptr, R"("code":1283,"msg":{"name":"acc","pwd":"pw2")"},
    };
    // The peer keeps the frames of the whole test, so the count runs across the cases: the first
    // accepted case waits for one frame, the second for two.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // A new screen starts with the saved account, so both boxes are emptied before typing;
        // otherwise the cases with empty input would not be empty.
        screen->setAccountText("");
        screen->setPasswordText("");
        typeInto(kAccountBox, c.account);
        typeInto(kPasswordBox, c.password);
        eng::headless::tap(c.button);
        eng::headless::step();
        if (c.refusal) {
            EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), c.refusal));
            EXPECT_EQ(testsupport::waitBoxText(), "");
        } else {
            ++sent;
            ASSERT_TRUE(peer.waitForFrames(sent));
            // After waiting for the expected number of frames, the last one belongs to this case.
            EXPECT_NE(peer.frames().back().find(c.request), std::string::npos) << peer.frames().back();
            EXPECT_TRUE(testsupport::shows(testsupport::waitBoxText(), "请稍候..."));
        }
        // Both kinds of box are closed whichever was shown, since an open one could take the next
        // case's taps or leave its text to be read.
        Tlv_msgbox::closeMsgBox();
        Tlv_waitMsgbox::closeWaitMsgBox();
        eng::headless::step();
    }
    // Leaves time for a late frame, then compares the total: the six cases must have sent exactly
    // two.
    support::pumpFor(30);
    EXPECT_EQ(peer.frames().size(), sent) << "refusals send nothing";
}

// The limits apply to typing: of 25 letters 20 stay, and of "abcdefgh" the first six. Both values
// are saved before open(), and the saved password of six characters just fits.
TEST_F(LoginForm, TheBoxesHoldTwentyAndSixCharactersAndStartWithTheSavedAccount) {
    GlobalData::setLocalAccountName("旅人");
    GlobalData::setLocalAccountPwd("123456");
    open();
    EXPECT_EQ(screen->getAccountText(), "旅人");
    EXPECT_EQ(screen->getPasswordText(), "123456");
    // Without this the typed letters would meet boxes already holding the saved texts, and the
    // limits could not be read off the result.
    screen->setAccountText("");
    screen->setPasswordText("");
    typeInto(kAccountBox, std::string(25, 'a'));
    typeInto(kPasswordBox, "abcdefgh");
    EXPECT_EQ(screen->getAccountText(), std::string(20, 'a'));
    EXPECT_EQ(screen->getPasswordText(), "abcdef");
    eng::EditBox* account = screen->getAccountBox();
    eng::EditBox* password = screen->getPasswordBox();
    EXPECT_EQ(account->getPlaceHolder(), "输入账号");
    EXPECT_EQ(password->getPlaceHolder(), "输入密码");
    EXPECT_EQ(account->getContentSize(), eng::Size(200, 32));
    EXPECT_EQ(account->getFontSize(), 20);
    EXPECT_EQ(account->getReturnType(), eng::EditBox::KeyboardReturnType::Done);
    EXPECT_EQ(password->getInputFlag(), eng::EditBox::InputFlag::Password);
    EXPECT_EQ(password->getInputMode(), eng::EditBox::InputMode::SingleLine);
    EXPECT_EQ(account->getOpacity(), 188);
    EXPECT_EQ(password->getOpacity(), 188);
    // Measured from the centre (480, 270), the boxes start 50 to the left, the account 50 below it
    // and the password 100 below.
    EXPECT_EQ(account->getPosition(), eng::Vec2(430, 220));
    EXPECT_EQ(password->getPosition(), eng::Vec2(430, 170));
}

TEST_F(LoginForm, OneKeyRegistrationIsSentAtOnceWithoutAWaitBox) {
    open();
    // Empty boxes would stop the other two buttons; this request must go out all the same.
    screen->setAccountText("");
    screen->setPasswordText("");
    eng::headless::tap(kOneKey);
    eng::headless::step();
    ASSERT_TRUE(peer.waitForFrames(1));
    EXPECT_NE(peer.frames()[0].find(R"("code":1282)"), std::string::npos);
    EXPECT_EQ(testsupport::waitBoxText(), "");
}

// While the box is open, neither login nor one-key registration may send again. 29.5 s after the
// first tap it must still block, and one more second takes it past its 30 s, after which a login
// goes through as the second frame.
TEST_F(LoginForm, TheWaitBoxTakesEveryTapUntilItsThirtySecondsAreOver) {
    GlobalData::setLocalAccountName("acc");
    GlobalData::setLocalAccountPwd("pw");
    open();
    // Covers both logins, so the check at the end holds for everything logged while they were
    // sent.
    eng::LogCapture log;
    eng::headless::tap(kLogin);
    ASSERT_TRUE(peer.waitForFrames(1));
    eng::headless::tap(kLogin);
    eng::headless::tap(kOneKey);
    eng::headless::advance(29.5f);
    // advance() moves the screen's time, while frames need the connection to be pumped. Both are
    // needed before one frame can count as proof that the later taps sent nothing.
    support::pumpFor(100);
    EXPECT_EQ(peer.frames().size(), 1u) << "the buttons cannot be pressed again";
    eng::headless::advance(1.0f);
    EXPECT_EQ(testsupport::waitBoxText(), "");
    eng::headless::tap(kLogin);
    ASSERT_TRUE(peer.waitForFrames(2));
    EXPECT_FALSE(log.contains("\"pwd\"")) << "the request is not logged";
}

TEST_F(LoginForm, CloseLeavesTheScreenOnceAndEndsTheApplication) {
    open();
    {
        // The tap takes the screen out of its scene. This reference keeps it alive for the parent
        // check and for the second call of the callback.
        eng::RefPtr<LoginSceneLayer> keep(screen);
        eng::headless::tap(kClose);
        EXPECT_EQ(screen->getParent(), nullptr);
        screen->menuCloseCallback();  // a second press while it goes does nothing more
        eng::headless::step();
        EXPECT_TRUE(eng::Director::getInstance()->hasEnded());
    }
    test_support::takeAllocationReport();  // the exit printed (and so emptied) the report
}

TEST_F(LoginForm, TheSheetGoesWithTheScreen) {
    open();
    EXPECT_TRUE(eng::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(LoginSceneLayer::kSheet));
    // Another scene takes over, and the step lets the change happen, so the old screen is gone
    // before the sheet is looked up again.
    eng::Director::getInstance()->replaceScene(eng::Scene::create());
    eng::headless::step();
    EXPECT_FALSE(eng::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(LoginSceneLayer::kSheet));
}

// Each band is two copies of its picture, one after the other, moving left by the width of
// the still back picture (960 here) in 40, 20 and 10 s, for ever; the bands' own pictures
// are wider here, and do not count.
TEST_F(LoginForm, TheThreeBandsScrollLeftByTheBackPicturesWidthInFortyTwentyAndTenSeconds) {
    // Registered before open() and wider than the back picture, so a band that scrolled by its own
    // width would be 140 pixels off and fail.
    for (const char* p : {"gameui/login_bg1.png", "gameui/login_bg2.png", "gameui/login_bg3.png"})
        eng::TextureCache::getInstance()->registerImage(p, 1100, 540);
    open();
    const float cx = 480, cy = 270, w = 960;
    std::vector<eng::Sprite*> back = testsupport::childSpritesShowing(screen, "gameui/login_bg.png");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->getLocalZOrder(), -10);
    EXPECT_EQ(back[0]->getPosition(), eng::Vec2(cx, cy));
    struct Band {
        const char* picture;
        int z;
        float period;
        eng::Sprite* a = nullptr;  // starts at the centre
        eng::Sprite* b = nullptr;  // starts one width to the right
    } bands[] = {{"gameui/login_bg1.png", -9, 40}, {"gameui/login_bg2.png", -8, 20}, {"gameui/login_bg3.png", -7, 10}};
    for (Band& band : bands) {
        SCOPED_TRACE(band.picture);
        std::vector<eng::Sprite*> copies = testsupport::childSpritesShowing(screen, band.picture);
        ASSERT_EQ(copies.size(), 2u);
        // The copies may come in either order, so they are told apart by position. One frame has
        // already run, and the fastest band moves 960 / 10 / 60 = 1.6 pixels in it, so the copy
        // within 2 pixels of the centre is a.
        for (eng::Sprite* s : copies) {
            EXPECT_EQ(s->getLocalZOrder(), band.z);
            EXPECT_FLOAT_EQ(s->getPosition().y, cy);
            (std::abs(s->getPosition().x - cx) < 2 ? band.a : band.b) = s;
        }
        ASSERT_NE(band.a, nullptr);
        ASSERT_NE(band.b, nullptr);
        EXPECT_NEAR(band.b->getPosition().x, cx + w, w / band.period / 60 + 0.5f) << "one width to the right";
    }
    // A: to cx - w in T, jump to cx + w, back to cx in T. B: to cx in T, to cx - w in T,
    // jump to cx + w. Times stay off the jumps.
    float now = 0;
    // The copies jump at multiples of 10, 20 and 40 s, and none of these times is one. The last,
    // 95 s, is past the full 80 s cycle of the slowest band, so repeating is checked for all
    // three.
    for (float t : {5.0f, 12.5f, 27.5f, 52.5f, 67.5f, 95.0f}) {
        eng::headless::advance(t - now);
        now = t;
        for (const Band& band : bands) {
            SCOPED_TRACE(std::string(band.picture) + " at " + std::to_string(t));
            // A copy is back where it began after two periods. For the 10 s band at 12.5 s the
            // phase is 12.5: a has jumped and stands at 1440 - 96 * 2.5 = 1200, while b is at 480
            // - 240 = 240.
            float phase = std::fmod(t, 2 * band.period), T = band.period;
            float a = phase < T ? cx - w * phase / T : cx + w - w * (phase - T) / T;
            float b = phase < T ? cx + w - w * phase / T : cx - w * (phase - T) / T;
            // A frame of travel either way.
            float slack = w / T * 2 / 60 + 0.5f;
            // The slack grows with speed: 96 * 2 / 60 + 0.5 = 3.7 pixels for the 10 s band and 1.3
            // for the 40 s band.
            EXPECT_NEAR(band.a->getPosition().x, a, slack);
            EXPECT_NEAR(band.b->getPosition().x, b, slack);
            EXPECT_FLOAT_EQ(band.a->getPosition().y, cy);
        }
    }
}

// The title is 120 above the centre. Each label shares its y with its box, 220 and 170, and stands
// 60 to the left of where the box begins.
TEST_F(LoginForm, TheTitleTheLabelsAndTheBoxesStandWhereTheDesignPutsThem) {
    open();
    struct Frame {
        const char* name;
        eng::Vec2 at;
    } frames[] = {{"login_title.png", {480, 390}}, {"login_account.png", {370, 220}}, {"login_password.png", {370, 170}}};
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        std::vector<eng::Sprite*> found;
        // These sprites show frames of a sheet and are found by frame name. Children that are not
        // sprites, or sprites without a frame, are passed over before the name is read.
        for (eng::Node* child : screen->getChildren())
            if (auto* s = dynamic_cast<eng::Sprite*>(child); s && s->getSpriteFrame() && s->getSpriteFrame()->getName() == f.name)
                found.push_back(s);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->getPosition(), f.at);
        EXPECT_EQ(found[0]->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
        EXPECT_EQ(found[0]->getLocalZOrder(), 0);
    }
    for (eng::EditBox* box : {screen->getAccountBox(), screen->getPasswordBox()}) {
        SCOPED_TRACE(box->getPlaceHolder());
        // The box is anchored at the middle of its left edge, so its x of 430 is where it begins
        // and its y matches the label's centre.
        EXPECT_EQ(box->getAnchorPoint(), eng::Vec2(0, 0.5f));
        EXPECT_EQ(box->getLocalZOrder(), 0);
        const eng::Color3B text = box->getFontColor(), hint = box->getPlaceholderFontColor();
        // As lists of int the three components are compared at once, and a failure prints them as
        // numbers.
        EXPECT_EQ(std::vector<int>({text.r, text.g, text.b}), std::vector<int>({255, 255, 255})) << "white text";
        EXPECT_EQ(std::vector<int>({hint.r, hint.g, hint.b}), std::vector<int>({127, 127, 127})) << "a grey placeholder";
    }
}

// ---- the saved password from a keyring that answers slowly ------------------------------------

#include <atomic>
#include <chrono>
#include <thread>

#include "SecretServiceStore.h"
#include "eng/ProtectedStore.h"

// The screen shows at once and frames go on; the password arrives in a later frame,
// unless the player has typed one meanwhile.
TEST(LoginScreenStart, ASlowKeyringFillsThePasswordInALaterFrameUnlessOneWasTyped) {
    struct Case {
        const char* name;
        const char* typed;  // before the keyring answers
        const char* shown;
    } cases[] = {{"nothing typed", "", "pw-from-keyring"}, {"typed meanwhile", "mine", "mine"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::TempRoots roots;
        // Shared between the test and the thread on which the keyring is asked, hence atomic. The
        // lookup refers to it, so it has to outlive the backend's use in this round.
        std::atomic<bool> answer{false};
        host::SecretServiceStore::Keyring keyring;
        keyring.store = [](const std::string&, const std::string&, std::string&) { return true; };
        keyring.lookup = [&answer](const std::string&, std::string&) -> std::optional<std::string> {
            // Holds the answer back until the test releases it, but for at most 3000 waits of a
            // millisecond, so a failing test cannot hang. If the lookup ran on the frame thread,
            // the password would already be there at the first check and fail it.
            for (int i = 0; i < 3000 && !answer; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return "pw-from-keyring";
        };
        // Set before the scene is made, because the screen asks for the saved password as it
        // starts.
        eng::ProtectedStore::getInstance()->setBackend(std::make_unique<host::SecretServiceStore>(keyring));
        eng::Director::getInstance()->runWithScene(LoginSceneLayer::scene());
        auto* screen = dynamic_cast<LoginSceneLayer*>(
            eng::Director::getInstance()->getRunningScene()->getChildByTag(LoginSceneLayer::kLayerTag));
        ASSERT_NE(screen, nullptr);
        for (int i = 0; i < 5; ++i) eng::headless::step();
        EXPECT_EQ(screen->getPasswordText(), "") << "frames ran before the keyring answered";
        // An empty text counts as nothing typed, so in the first case the late answer still fills
        // the box; in the second, "mine" must survive it.
        screen->setPasswordText(c.typed);
        // Must come before flush(), otherwise the lookup would go on holding its answer until its
        // loop runs out.
        answer = true;
        eng::ProtectedStore::getInstance()->flush();  // the answer is in, and handed over
        EXPECT_EQ(screen->getPasswordText(), c.shown);
        // The backend and the screen are dropped inside the loop, before answer goes out of scope
        // and before the next case sets up its own.
        eng::ProtectedStore::getInstance()->setBackend(nullptr);
        eng::Director::getInstance()->reset();
    }
}
