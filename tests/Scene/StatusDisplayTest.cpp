// The status display over the generated map 9002 (3000 x 2000), with the small status tree:
// its elements, the position fades, folding, the blink, the bars, the banner and the
// buttons' messages as they reach a loopback server.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Net/NetManager.h"
#include "Net/velmora_chat.h"
#include "Net/velmora_msgqueue.h"
#include "Scene/ChatPanel.h"
#include "gui/QNRichEdit.h"
#include "Scene/GameSceneGuideLayer.h"
#include "Scene/GameSceneUILayer.h"
#include "Scene/GuideLayer.h"
#include "Scene/HintLayer.h"
#include "Tlv/Tlv_Node.h"
#include "Util/AnimationRole.h"
#include "Util/VisibleRect.h"
#include "eng/AudioEngine.h"
#include "eng/AudioRecorder.h"
#include "eng/FileUtils.h"
#include "eng/Label.h"
#include "eng/LayerColor.h"
#include "eng/Menu.h"
#include "eng/View.h"
#include "gui/QNButton.h"
#include "gui/QNClipSprite.h"
#include "gui/QNHealthBar.h"
#include "gui/RichText.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/MapWorldFixture.h"
#include "support/StatusTree.h"
#include "support/AllocationReport.h"
#include "support/TempDir.h"
#include "support/WireBytes.h"

using support::WireBytes;

namespace {

// Runs the status display headless on map 9002 and checks what a player would see and what a
// server would receive. Each test first puts the globals in place (status tree, main role,
// new-player flag), then builds the scene, moves the engine's clock by hand and reads node state.
// Requests go through the real network manager to a loopback peer, so connecting has to come
// before a click whose message is checked. The map, role, status tree and network connection are
// reached through globals, which is why setup and teardown bracket every test.
class StatusDisplay : public support::MapWorldTest {
protected:
    // The status tree goes in after the base setup and before a test enters the map, because the
    // display attaches the global root node to itself.
    void SetUp() override {
        MapWorldTest::SetUp();
        // A skip in the base setup returns only from the base function, so this one has to stop by
        // itself.
        if (IsSkipped()) return;
        support::installStatusTree();
    }
    // Puts back the globals a test may have changed, so that the next test does not inherit a
    // connection, a new-player flag, bar values or a node tree. The base teardown comes last. The
    // manager exists only in tests that connected, hence the check.
    void TearDown() override {
        if (NetManager::_gNetManager) NetManager::g_close();
        GlobalData::setNewPlayerEnter(false);
        GlobalData::setBasicInfo(Velmora_Protocal_1_7{});
        velmora_setRootNode(nullptr);
        MapWorldTest::TearDown();
    }
    // The main role is known before the map scene is made, as the enter-game message does it.
    GameSceneUILayer* enter(int x = 1500, int y = 1000, const char* look = "mzv") {
        // The role gets id 1, the number that later appears in the expected request bodies. It is
        // placed in the map only after enterMap has made the map, and the role layer learns of it
        // last.
        me = role(1, x, y, look, "me");
        me->isMainRole = 1;
        me->mapId = 9002;
        GlobalData::setMainRole(me);
        enterMap(9002, 9002);
        me->initRoleInMap();
        scene->getRoleLayer()->setMe(me);
        return scene->getUILayer();
    }
    // Returns once the manager reports state 2, so messages sent afterwards have a connection. The
    // assertion leaves only this function on failure; the test is marked failed but its body goes
    // on.
    void connect() {
        NetManager::g_connect("127.0.0.1", peer.port());
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    // Looks only among the direct children of the global root and gives null for an unknown id.
    // The pointer is borrowed from the tree, so it must not outlive it, and callers that
    // dereference it at once rely on the id being in the status tree.
    static Tlv_Node* rootChild(int id) {
        for (const auto& c : g_rootnode->getTlvChildren())
            if (c->getId() == id) return c.get();
        return nullptr;
    }
    static int fillPercent(QNHealthBar* bar) { return bar->getFill()->getPercent(); }

    // Set by enter(); it stays null in a test that enters the map without a main role.
    VelmoraRole* me = nullptr;
    LoopbackPeer peer;
};

// Makes a heap copy with the program's own allocator, to be handed to code that takes the buffer
// over. There is no terminating zero, so the length has to be passed along separately.
char* copyBytes(const std::string& b) {
    auto* p = static_cast<char*>(VELMORA_MALLOC(b.size()));
    std::memcpy(p, b.data(), b.size());
    return p;
}

// Builds the expected bytes of a message with a 16-bit zero after its code. The length counts the
// code, that zero and the body, but not itself: a body of three 32-bit numbers is 12 bytes, so the
// length field says 16 and the whole frame has 20 bytes.
std::string frame(int code, const std::string& body) {
    return WireBytes().i32(static_cast<int64_t>(body.size()) + 4).u16(code).u16(0).str() + body;
}

struct Element {
    const char* what;
    int tag;     // -1: looked up by node id
    int nodeId;  // 0: none
    int z;
    float dx, dy;  // from L (dx >= 0) or R (dx < 0); from T (dy <= 0) or B (dy > 0)
    // These flags, not the signs of dx and dy, choose the edge in the test. The experience
    // background has dy 0 and still counts from the bottom.
    bool fromRight, fromBottom;
};
// Positions as the layout table gives them.
const Element kElements[] = {
    {"info frame", 10002, 0, 2, 0, -120, false, false},
    {"hero HP bar", 10003, 0, 1, 83, -52, false, false},
    {"hero MP bar", 10004, 0, 1, 82, -69, false, false},
    {"experience background", 10005, 0, 0, 0, 0, false, true},
    {"experience bar", 10006, 0, 1, 25, 0, false, true},
    {"experience overlay", 10007, 0, 7, 0, 0, false, true},
    {"pet experience bar", 10008, 0, 1, 111, -82, false, false},
    {"pet HP bar", 10009, 0, 1, 120, -93, false, false},
    {"pet MP bar", 10010, 0, 1, 120, -103, false, false},
    {"coordinates", 10011, 0, 7, -110, -12, true, false},
    {"map name", 10012, 0, 7, -110, -35, true, false},
    {"name", 10013, 0, 7, 135, -23, false, false},
    {"head button", -1, 1110, 3, 45, -34, false, false},
    {"pet head button", -1, 1111, 3, 98, -90, false, false},
    {"map-name button", -1, 1112, 0, -102, -25, true, false},
};

} // namespace

// Builds the whole display once for each size, so an element tied to the wrong edge shows up when
// the width changes: the map-name button belongs at 960 - 102 = 858 first and at 1136 - 102 = 1034
// next.
TEST_F(StatusDisplay, ElementsStandWhereTheLayoutPutsThemAtTwoVisibleSizes) {
    struct Size {
        float w, h;
    } sizes[] = {{960, 540}, {1136, 640}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.w);
        // The size has to change and the cached rectangle be reset before enter(), since the
        // elements are placed while the scene is built.
        eng::Director::getInstance()->getView()->setDesignResolutionSize(s.w, s.h, eng::View::Policy::FixedWidth);
        VisibleRect::reset();
        GameSceneUILayer* ui = enter();
        // The visible area keeps the design width; its height follows the frame's shape.
        const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
        ASSERT_FLOAT_EQ(visible.width, s.w);
        const float L = 0, R = s.w, T = visible.height, B = 0;
        for (const Element& e : kElements) {
            SCOPED_TRACE(e.what);
            // Buttons carry no tag of their own in the table and are found by node id; the others
            // are direct children found by tag.
            eng::Node* n = e.tag >= 0 ? ui->getChildByTag(e.tag) : ui->findById(e.nodeId);
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->getLocalZOrder(), e.z);
            EXPECT_FLOAT_EQ(n->getPositionX(), (e.fromRight ? R : L) + e.dx);
            EXPECT_FLOAT_EQ(n->getPositionY(), (e.fromBottom ? B : T) + e.dy);
            if (e.nodeId) {
                EXPECT_EQ(n->getParent(), ui->getChildByTag(GameSceneUILayer::kTopMenuTag));
            }
        }
        EXPECT_EQ(ui->getChildByTag(GameSceneUILayer::kTopMenuTag)->getLocalZOrder(), 4);
        EXPECT_EQ(ui->getBottomMenu()->getLocalZOrder(), 6);
        EXPECT_EQ(ui->getSwitchButton()->getPosition(), eng::Vec2(R - 45, B + 60));
        EXPECT_EQ(ui->getEnvelopeButton()->getPosition(), eng::Vec2(L + 45, B + 150));
        EXPECT_FALSE(ui->getEnvelopeButton()->isVisible());
        EXPECT_EQ(ui->getChatPanel()->getPosition(), eng::Vec2(L, B + 10));
        EXPECT_EQ(ui->getChatPanel()->getLocalZOrder(), 8);
        EXPECT_EQ(g_rootnode->getParent(), ui);
        EXPECT_EQ(g_rootnode->getLocalZOrder(), 5);
        EXPECT_TRUE(g_rootnode->isLaidOut());
        for (int id : support::kStatusRowIds) EXPECT_TRUE(rootChild(id)->isVisible()) << id;
        // The scene and the role of this size go before the next round makes new ones.
        scene.reset();
        GlobalData::freeMainRole();
    }
    // Other tests count on 960 x 540, for instance when they tap at 540 - 34, so the size is put
    // back.
    eng::Director::getInstance()->getView()->setDesignResolutionSize(960, 540, eng::View::Policy::FixedWidth);
    VisibleRect::reset();
}

// An unknown look and a null look both fall back to the first frame.
TEST_F(StatusDisplay, TheHeadFrameFollowsTheLook) {
    const std::pair<const char*, const char*> cases[] = {{"xzn", "5000.png"}, {"xzv", "5001.png"}, {"mzn", "5002.png"},
                                                         {"mzv", "5003.png"}, {"rzn", "5004.png"}, {"rzv", "5005.png"},
                                                         {"npc_elder", "5000.png"}, {nullptr, "5000.png"}};
    // The null look must be replaced in the message, because streaming a null character pointer is
    // undefined.
    for (auto& [look, frame] : cases) EXPECT_STREQ(GameSceneUILayer::headFrameOf(look), frame) << (look ? look : "none");
}

// Checks both sides of each limit. The top group is away at y 249 and back at 250; the bottom
// group is still there at 1840 and away at 1841.
TEST_F(StatusDisplay, TheGroupsFadeAwayFromTheRoleAtTheEdges) {
    GameSceneUILayer* ui = enter();
    eng::headless::advance(0.1f);
    eng::Node* info = ui->getChildByTag(GameSceneUILayer::kInfoFrameTag);
    eng::Node* top = rootChild(support::kStatusTopButtonId);
    eng::Node* row = rootChild(1502);
    // The cases run in this order on one display, so each starts from the state the one before
    // left: 250 proves that the top group comes back, 1841 that the bottom group leaves after
    // having been shown.
    struct Case {
        int y;
        bool topShown, bottomShown;
    } cases[] = {{249, false, true}, {250, true, true}, {1840, true, true}, {1841, true, false}, {1000, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        ui->updateUIPositionAccordingRolePos(1500, c.y);
        // Long enough for a whole fade, so visibility is read at rest and not halfway.
        eng::headless::advance(0.6f);
        EXPECT_EQ(info->isVisible(), c.topShown);
        EXPECT_EQ(ui->getChildByTag(GameSceneUILayer::kTopMenuTag)->isVisible(), c.topShown);
        EXPECT_EQ(top->isVisible(), c.topShown);
        EXPECT_EQ(ui->getSwitchButton()->isVisible(), c.bottomShown);
        EXPECT_EQ(ui->getChatPanel()->isVisible(), c.bottomShown);
        EXPECT_EQ(row->isVisible(), c.bottomShown);
        // Full opacity is required only of a shown group; what a hidden one keeps is left open.
        if (c.topShown) {
            EXPECT_EQ(info->getOpacity(), 255);
        }
    }
}

// Follows one node through the four combinations of state and request. A node counts as visible
// until its fade-out has ended, and that decides whether a new request does anything.
TEST_F(StatusDisplay, FadesStartOnlyOnAChangeAndAFadeInDuringAFadeOutDoesNothing) {
    GameSceneUILayer* ui = enter();
    eng::Node* n = ui->getChildByTag(GameSceneUILayer::kInfoFrameTag);
    ui->setVisibleEffect(n, true);  // already visible
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    ui->setVisibleEffect(n, false);
    // Partway through the fade-out: the node is already dimmer but still flagged visible.
    eng::headless::advance(0.25f);
    EXPECT_TRUE(n->isVisible());
    EXPECT_LT(n->getOpacity(), 200);
    ui->setVisibleEffect(n, true);  // still counts as visible: nothing
    // 0.25 + 0.35 = 0.6 s after the fade-out began. Had the request in between started a fade-in,
    // the node would still be visible here.
    eng::headless::advance(0.35f);
    EXPECT_FALSE(n->isVisible());
    ui->setVisibleEffect(n, true);
    // A fade-in makes the node visible at once, before any frame has run.
    EXPECT_TRUE(n->isVisible());
    ui->setVisibleEffect(n, false);  // the fade-in stops, the fade-out runs
    eng::headless::advance(0.6f);
    EXPECT_FALSE(n->isVisible());
}

TEST_F(StatusDisplay, FoldingPutsTheRowAwayAndUnfoldingBringsItBack) {
    GameSceneUILayer* ui = enter();
    // Folded buttons gather at the switch button, so its position is taken before the click as the
    // place to expect them.
    const eng::Vec2 p = ui->getSwitchButton()->getPosition();
    ui->onClickSwitch(nullptr);
    eng::headless::advance(0.4f);
    EXPECT_FALSE(ui->isUnfolded());
    EXPECT_FLOAT_EQ(ui->getSwitchButton()->getRotation(), 90);
    // Button 1500 is not part of what folds and has to stay.
    EXPECT_TRUE(rootChild(1500)->isVisible());
    for (int id : {1501, 1502, 1503, 1504, 1505, 1550}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(rootChild(id)->isVisible());
        EXPECT_EQ(rootChild(id)->getPosition(), p);
    }
    // Steps away from the bottom edge leave the folded buttons put away.
    ui->updateUIPositionAccordingRolePos(1500, 1900);
    eng::headless::advance(0.6f);
    // At 1900 the role is past the limit of 1840 and the bottom group fades out; back at 1000 it
    // fades in. This return is where a fade that ignored the folded state would wrongly show the
    // buttons again.
    ui->updateUIPositionAccordingRolePos(1500, 1000);
    eng::headless::advance(0.6f);
    EXPECT_FALSE(rootChild(1503)->isVisible());
    EXPECT_TRUE(ui->getSwitchButton()->isVisible());

    ui->onClickSwitch(nullptr);
    eng::headless::advance(0.4f);
    EXPECT_TRUE(ui->isUnfolded());
    EXPECT_FLOAT_EQ(ui->getSwitchButton()->getRotation(), -90);
    for (int id : support::kStatusRowIds) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(rootChild(id)->isVisible());
        // Unfolding must bring each button back to the position its node was laid out with, not
        // merely make it visible.
        EXPECT_EQ(rootChild(id)->getPosition(), rootChild(id)->getTlvPosition());
    }
}

TEST_F(StatusDisplay, ABlinkWaitsForItsNodeThenGetsTheStarHint) {
    GameSceneUILayer* ui = enter();
    // -1 means that no blink is waiting.
    EXPECT_EQ(ui->getBlink(), -1);
    ui->setBlink(1777);
    // No node has id 1777, so even after two seconds the request is kept instead of being dropped.
    eng::headless::advance(2.1f);
    EXPECT_EQ(ui->getBlink(), 1777);
    // A new request takes the place of the waiting one; once its node is found the hint is
    // attached and the value returns to -1.
    ui->setBlink(1503);
    eng::headless::advance(1.05f);
    EXPECT_EQ(ui->getBlink(), -1);
    auto* hint = dynamic_cast<HintLayer*>(rootChild(1503)->getChildByTag(1000));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->getLocalZOrder(), 100);
    // A second blink replaces the hint.
    ui->setBlink(1503);
    eng::headless::advance(1.05f);
    int hints = 0;
    // Counts hints by type, since looking up the tag would return a single child even if two were
    // there.
    for (eng::Node* c : rootChild(1503)->getChildren()) hints += dynamic_cast<HintLayer*>(c) != nullptr;
    EXPECT_EQ(hints, 1);
}

// The cases build on each other. The first leaves the pet bars at their initial 0 although it
// brings 70, 80 and 90; the second fills them; the third is the only one whose first field is 1,
// which marks a level-up.
TEST_F(StatusDisplay, BasicInfoSetsTheBarsClampedAndPlaysTheLevelUpOnce) {
    testsupport::TempDir soundDir;
    std::filesystem::create_directories(soundDir.file("music"));
    std::ofstream(soundDir.file("music/upgrade.mp3")) << "ID3";
    eng::FileUtils::getInstance()->addSearchPath(soundDir.path() + "/");
    GameSceneUILayer* ui = enter();
    // The cast is unchecked, so this may be used only with tags that belong to health bars.
    auto bar = [&](int tag) { return fillPercent(static_cast<QNHealthBar*>(ui->getChildByTag(tag))); };
    eng::AudioRecorder* audio = eng::AudioEngine::getInstance()->getRecorder();
    ASSERT_NE(audio, nullptr);
    struct Case {
        const char* what;
        Velmora_Protocal_1_7 info;
        int hp, mp, exp, petHp, petMp, petExp;
        size_t effects;  // level-up animations on the main role afterwards
    } cases[] = {
        {"pet value 0 leaves the pet bars", {0, {40, 50, 60}, 0, {70, 80, 90}}, 40, 50, 60, 0, 0, 0, 0},
        {"pet bars and 127 drawn as 100", {2, {127, 0, 10}, 1, {30, 20, 10}}, 100, 0, 10, 30, 20, 10, 0},
        {"level-up", {1, {90, 90, 90}, 1, {-5, 100, 50}}, 90, 90, 90, 0, 100, 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui->updateHeroAndPetInfo(&c.info);
        EXPECT_EQ(bar(GameSceneUILayer::kHeroHpTag), c.hp);
        EXPECT_EQ(bar(GameSceneUILayer::kHeroMpTag), c.mp);
        EXPECT_EQ(bar(GameSceneUILayer::kExpBarTag), c.exp);
        EXPECT_EQ(bar(GameSceneUILayer::kPetHpTag), c.petHp);
        EXPECT_EQ(bar(GameSceneUILayer::kPetMpTag), c.petMp);
        EXPECT_EQ(bar(GameSceneUILayer::kPetExpTag), c.petExp);
        size_t effects = 0;
        // The level-up animation is recognised by its type together with z-order 200 among the
        // role's children.
        for (eng::Node* n : me->getChildren())
            if (auto* a = dynamic_cast<AnimationRole*>(n); a && n->getLocalZOrder() == 200) ++effects;
        EXPECT_EQ(effects, c.effects);
        // The stored info keeps the value as received: in the second case the bar draws 100 while
        // the global still holds 127.
        EXPECT_EQ(GlobalData::getBasicInfo().heroBar[0], c.info.heroBar[0]);
    }
    size_t sounds = 0;
    // Compares the last 17 characters, the length of the file name with its folder, because the
    // recorded path may begin with the search directory. The size check comes first: on a shorter
    // path the subtraction would wrap around and compare would throw.
    for (const auto& e : audio->effects)
        sounds += e.path.size() >= 17 && e.path.compare(e.path.size() - 17, 17, "music/upgrade.mp3") == 0;
    EXPECT_EQ(sounds, 1u);
}

// Times after the second message are what count: still in place at 2.5 s, rising at 3.5 s, gone at
// 4.2 s.
TEST_F(StatusDisplay, RollBannerShowsTheNewestAtOnceAndLeavesAfterFourSeconds) {
    GameSceneUILayer* ui = enter();
    velmora_addRollMsg(5, getStringCopy("first"));
    eng::headless::advance(1.0f);
    velmora_addRollMsg(6, getStringCopy("second"));
    eng::Node* banner = ui->getChildByTag(GameSceneUILayer::kRollMsgTag);
    ASSERT_NE(banner, nullptr);
    int banners = 0;
    // A lookup by tag cannot tell one banner from two, so the children are counted.
    for (eng::Node* c : ui->getChildren()) banners += c->getTag() == GameSceneUILayer::kRollMsgTag;
    EXPECT_EQ(banners, 1);
    ASSERT_EQ(banner->getChildrenCount(), 1u);
    auto* text = dynamic_cast<RichText*>(banner->getChildren()[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getMarkup(), "second");
    EXPECT_FALSE(text->areLinksAllowed());
    // Half the visible width plus 80, that is 560 at a width of 960.
    EXPECT_FLOAT_EQ(banner->getContentSize().width, 960 / 2 + 80);
    EXPECT_FLOAT_EQ(banner->getPositionX(), 480);
    EXPECT_FLOAT_EQ(banner->getPositionY(), 540 * 0.8f);
    // The first message would now be 3.5 s old and on its way out. A banner that has not moved
    // from 432 shows that the newer message started its own waiting time.
    eng::headless::advance(2.5f);
    EXPECT_FLOAT_EQ(banner->getPositionY(), 540 * 0.8f);
    eng::headless::advance(1.0f);
    EXPECT_GT(banner->getPositionY(), 540 * 0.8f) << "rising out of view";
    eng::headless::advance(0.7f);
    EXPECT_EQ(ui->getChildByTag(GameSceneUILayer::kRollMsgTag), nullptr);
}

TEST_F(StatusDisplay, TheEnvelopeShowsWhileNotificationsWaitAndRunsEachScriptOnce) {
    GameSceneUILayer* ui = enter();
    connect();
    // Script item 10: send "AB" as message 0x1C45.
    const std::string script = WireBytes().u16(10).i32(6).u16(0x1C45).u16(2).raw("AB").str();
    // The 6 in the script counts the code, the inner 16-bit length and the two letters: 2 + 2 + 2.
    // The copied buffer is handed over with its size and is not freed here.
    velmora_addAddFriendRequest(static_cast<int>(script.size()), copyBytes(script));
    eng::headless::advance(1.05f);
    EXPECT_TRUE(ui->getEnvelopeButton()->isVisible());
    ui->onClickNewmsg(nullptr);
    // The click empties the queue at once, while the envelope itself disappears only after the
    // display's next periodic check, hence the wait below.
    EXPECT_EQ(velmora_getNewRequestCount(), 0);
    ASSERT_TRUE(peer.waitForFrames(1));
    eng::headless::advance(1.05f);
    EXPECT_FALSE(ui->getEnvelopeButton()->isVisible());
    ui->onClickNewmsg(nullptr);  // none left: nothing
    // Gives an unwanted second message time to arrive before the frames are counted.
    support::pumpFor(150);
    ASSERT_EQ(peer.frames().size(), 1u);
    // The code follows the four length bytes, high byte first.
    EXPECT_EQ(peer.frames()[0].substr(4, 2), std::string("\x1C\x45", 2));
}

// The frames arrive in the order of the clicks, so each can be compared by its index.
TEST_F(StatusDisplay, TheHeadAndPetButtonsSendTheirRequests) {
    GameSceneUILayer* ui = enter();
    connect();
    ui->onClickRoleInfo(nullptr);
    ui->onClickPet(nullptr);
    ui->onClickStore(nullptr);
    ASSERT_TRUE(peer.waitForFrames(3));
    auto frames = peer.frames();
    EXPECT_EQ(frames[0], frame(0x1501, WireBytes().i32(1).i32(1).i32(4).str()));
    EXPECT_EQ(frames[1], frame(0x1413, WireBytes().i32(1).i32(0).str()));
    EXPECT_EQ(frames[2], frame(0x1C44, WireBytes().i32(1).str()));
    // From here on there is no role whose id could be sent, and the count has to stay at three.
    GlobalData::freeMainRole();
    ui->onClickRoleInfo(nullptr);  // no main role: nothing
    ui->onClickPet(nullptr);
    support::pumpFor(150);
    EXPECT_EQ(peer.frames().size(), 3u);
}

TEST_F(StatusDisplay, EnteringAgainRefreshesTheInputAndOpensTheStoryOnlyForANewPlayer) {
    GameSceneUILayer* ui = enter();
    EXPECT_EQ(ui->getGuideLayer(), nullptr);
    // Hiding and showing the same scene stands for leaving the map view and coming back. Only
    // show() is to pick up the text and the flag that were changed in between.
    scene->hide();
    ChatPanel::_textvalue = "typed in the window";
    GlobalData::setNewPlayerEnter(true);
    scene->show();
    ASSERT_NE(ui->getChatPanel()->getInputBox(), nullptr);
    EXPECT_EQ(ui->getChatPanel()->getInputBox()->getText(), "typed in the window");
    ASSERT_NE(ui->getGuideLayer(), nullptr);
    EXPECT_EQ(ui->getGuideLayer()->getLocalZOrder(), 9);
    EXPECT_EQ(ui->getGuideLayer()->getTag(), 1000);
    scene->hide();
    GlobalData::setNewPlayerEnter(false);
    // The story does not go away by itself, so it has to be removed before the second show() can
    // prove that none is opened.
    ui->getGuideLayer()->removeFromParent();
    scene->show();
    EXPECT_EQ(ui->getGuideLayer(), nullptr);
    // The text is static and would otherwise appear in the input box of a later test.
    ChatPanel::_textvalue.clear();
}

// Without a main role (the enter-game message never came, or the role is gone) every path
// that would read it does nothing, and the rest of the display works as usual.
TEST_F(StatusDisplay, WithoutAMainRoleNothingReadsItAndTheRestWorks) {
    testsupport::TempDir soundDir;
    std::filesystem::create_directories(soundDir.file("music"));
    std::ofstream(soundDir.file("music/upgrade.mp3")) << "ID3";
    eng::FileUtils::getInstance()->addSearchPath(soundDir.path() + "/");
    eng::AudioRecorder* audio = eng::AudioEngine::getInstance()->getRecorder();
    ASSERT_NE(audio, nullptr);
    // The recorder outlives single tests, so the check compares with this count instead of
    // expecting zero.
    const size_t soundsBefore = audio->effects.size();
    GlobalData::setNewPlayerEnter(true);  // the story would send the role's id at 8.5 s
    connect();
    // Calls enterMap directly, because enter() would set a main role.
    enterMap(9002, 9002);
    GameSceneUILayer* ui = scene->getUILayer();
    ASSERT_EQ(GlobalData::getMainRole(), nullptr);
    ASSERT_NE(ui->getGuideLayer(), nullptr);
    // Made without a look or a name: the first head frame and an empty name.
    eng::headless::step();
    EXPECT_NE(eng::Director::getInstance()->getRenderer().findByFrame("5000.png"), nullptr);
    EXPECT_EQ(static_cast<RichText*>(ui->getChildByTag(GameSceneUILayer::kNameTag))->getMarkup(), "");
    // A level-up sets the bars and plays nothing.
    const Velmora_Protocal_1_7 info{1, {30, 40, 50}, 0, {0, 0, 0}};
    ui->updateHeroAndPetInfo(&info);
    EXPECT_EQ(fillPercent(static_cast<QNHealthBar*>(ui->getChildByTag(GameSceneUILayer::kHeroHpTag))), 30);
    EXPECT_EQ(audio->effects.size(), soundsBefore);
    // The loop fills the map name but no coordinates.
    eng::headless::advance(1.05f);
    EXPECT_EQ(static_cast<eng::Label*>(ui->getChildByTag(GameSceneUILayer::kCoordTag))->getString(), "");
    EXPECT_EQ(static_cast<eng::Label*>(ui->getChildByTag(GameSceneUILayer::kMapNameTag))->getString(), "test map");
    // The story plays out without its message; the buttons send nothing.
    eng::headless::advance(9.0f);
    // More than 10 s have passed since the map was entered, well beyond the 8.5 s at which the
    // story would send its message.
    ui->onClickRoleInfo(nullptr);
    ui->onClickPet(nullptr);
    ui->onClickStore(nullptr);
    ui->getGuideLayer()->onPlayOver();
    // The position fade still works on the groups.
    ui->updateUIPositionAccordingRolePos(1500, 100);
    // The role position 100 is above the limit of 250, so the top group has to leave even though
    // no role exists.
    eng::headless::advance(0.6f);
    EXPECT_FALSE(ui->getChildByTag(GameSceneUILayer::kInfoFrameTag)->isVisible());
    // A guide over the head button closes on a touch and the button beneath sends nothing.
    ui->getGuideLayer()->removeFromParent();
    GlobalData::setNewPlayerEnter(false);  // as the first battle leaves it
    // Brings the top group back, since the head button has to be visible for the guide and the
    // tap.
    ui->updateUIPositionAccordingRolePos(1500, 1000);
    eng::headless::advance(0.6f);
    GuideLayer::show(GameSceneUILayer::kHeadId, nullptr, 0);
    eng::headless::step();
    ASSERT_NE(GuideLayer::getInstance(), nullptr);
    // The centre of the head button in the layout: 45 from the left, 34 below the top of 540.
    eng::headless::tap({45, 540 - 34});
    eng::headless::stepFrames(3);
    EXPECT_EQ(GuideLayer::getInstance(), nullptr);
    support::pumpFor(150);
    // Covers the whole test: neither the story, nor the three clicks, nor the tap may have sent
    // anything.
    EXPECT_TRUE(peer.frames().empty());
}

// The guide over the status display's own buttons: a touch 1 px outside the target's
// rectangle neither closes it nor presses anything; one just inside does both.
TEST_F(StatusDisplay, AGuideOverItsOwnButtonsLetsOnlyATouchOnTheTargetThrough) {
    struct Case {
        const char* what;
        int id;
        float x, y;     // the button's centre from the layout (960 x 540)
        float w, h;     // its picture
        std::string sent;
    } cases[] = {
        {"head button", GameSceneUILayer::kHeadId, 45, 540 - 34, 90, 90,
         frame(0x1501, WireBytes().i32(1).i32(1).i32(4).str())},
        {"pet head button", GameSceneUILayer::kPetHeadId, 98, 540 - 90, 64, 64,
         frame(0x1413, WireBytes().i32(1).i32(0).str())},
    };
    enter();
    connect();
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuideLayer::show(c.id, nullptr, 0);
        eng::headless::step();
        GuideLayer* g = GuideLayer::getInstance();
        ASSERT_NE(g, nullptr);
        // The guide has to find the button's centre by itself from the id alone.
        EXPECT_EQ(g->getCentre(), eng::Vec2(c.x, c.y));
        // For the pet button this gives left 98 - 32 = 66 and top 450 + 32 = 482. The outside taps
        // then land at (65, 450) and (98, 483), the inside one at (67, 481).
        const float left = c.x - std::floor(c.w / 2), top = c.y + std::floor(c.h / 2);
        eng::headless::tap({left - 1, c.y});  // 1 px outside, left
        eng::headless::tap({c.x, top + 1});   // 1 px outside, above
        eng::headless::stepFrames(3);
        support::pumpFor(100);
        // The total is still that of the earlier cases, so neither outside tap got through to a
        // button.
        EXPECT_EQ(peer.frames().size(), sent) << "swallowed";
        EXPECT_EQ(GuideLayer::getInstance(), g);
        eng::headless::tap({left + 1, top - 1});  // just inside its upper left corner
        eng::headless::stepFrames(3);
        // The peer keeps all frames of the test, so the expected total grows by one per case and
        // the newest frame is the one to compare.
        ASSERT_TRUE(peer.waitForFrames(++sent));
        EXPECT_EQ(peer.frames().back(), c.sent);
        EXPECT_EQ(GuideLayer::getInstance(), nullptr);
    }
}

// ---- the new-player story -------------------------------------------------------------

namespace {
// Adds access to the story and a count of its message to the status display fixture. The
// new-player flag has to be set before enter(), which is when the story is opened.
class NewPlayerStory : public StatusDisplay {
protected:
    // Null both without a scene and when the display opened no story.
    GameSceneGuideLayer* story() { return scene ? scene->getUILayer()->getGuideLayer() : nullptr; }
    // Counts only frames with code 0x105D, so other messages do not disturb the result. The
    // explicit length 2 makes the comparison cover exactly the two code bytes.
    size_t storyFrames() {
        size_t n = 0;
        for (const std::string& f : peer.frames()) n += f.substr(4, 2) == std::string("\x10\x5D", 2);
        return n;
    }
};
} // namespace

TEST_F(NewPlayerStory, ThreeLinesFadeInTurnAndTheServerHearsOnceAtEightAndAHalfSeconds) {
    GlobalData::setNewPlayerEnter(true);
    connect();
    enter();
    GameSceneGuideLayer* s = story();
    ASSERT_NE(s, nullptr);
    // On a full-screen opaque black layer, the story's own three lines, left aligned.
    eng::LayerColor* black = nullptr;
    for (eng::Node* n : s->getChildren())
        if (auto* c = dynamic_cast<eng::LayerColor*>(n)) black = c;
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->getColor(), eng::Color3B(0, 0, 0));
    EXPECT_EQ(black->getOpacity(), 255);
    EXPECT_EQ(black->getContentSize(), eng::Size(960, 540));
    const char* const told[3] = {
        "自从被炎黄二帝打败，修炼了千年的炫耀残魂，再一次重出江湖。他所到之处，哀鸿遍野，生灵涂炭.",
        "江湖豪门昆仑、蜀山、拜月，重新扛起正义与和平的大旗，与妖魔鬼怪殊死搏斗。",
        "只有彻底消灭轩辕残魂，人间方能重回安宁。无数的侠客义士，正为了这个目标而奋战！",
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(s->getLine(i), nullptr);
        // Compared with the text written out here, so a change to the story's own table is
        // noticed; the comparison with lineText below only shows that label and table agree.
        EXPECT_EQ(s->getLine(i)->getString(), told[i]);
        EXPECT_EQ(s->getLine(i)->getTTFConfig().fontFilePath, "fonts/FZLiShu-S01S.ttf");
        EXPECT_EQ(s->getLine(i)->getHorizontalAlignment(), eng::TextHAlignment::Left);
        EXPECT_EQ(s->getLine(i)->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
        EXPECT_EQ(s->getLine(i)->getString(), GameSceneGuideLayer::lineText(i));
        EXPECT_EQ(s->getLine(i)->getDimensions(), eng::Size(500, 200));
        EXPECT_EQ(s->getLine(i)->getPosition(), eng::Vec2(480, 270));
        EXPECT_FLOAT_EQ(s->getLine(i)->getTTFConfig().fontSize, 40);
    }
    // For each moment, which lines can be seen at all and which are fully opaque. A line that is
    // partly but not full must be between 1 and 254; at 2.75 s only the first is, at 4 s the
    // second stands at 255.
    struct Case {
        float at;
        bool partly[3], full[3];
    } cases[] = {
        {0.25f, {true, false, false}, {false, false, false}},
        {2.75f, {true, false, false}, {false, false, false}},  // the first fading out, the second not yet in
        {4.0f, {false, true, false}, {false, true, false}},
        {5.75f, {false, true, false}, {false, false, false}},
        {8.45f, {false, false, true}, {false, false, true}},
        {9.05f, {false, false, false}, {false, false, false}},
    };
    float now = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        // Whole frames: the clock is where the frames brought it, not where the case asked.
        now += static_cast<float>(eng::headless::advance(c.at - now)) * eng::headless::kFrame;
        for (int i = 0; i < 3; ++i) {
            const int o = s->getLine(i)->getOpacity();
            EXPECT_EQ(o > 0, c.partly[i]) << "line " << i << " opacity " << o;
            if (c.full[i]) {
                EXPECT_EQ(o, 255) << i;
            }
            if (c.partly[i] && !c.full[i]) {
                EXPECT_LT(o, 255) << i;
            }
        }
        // The last sample, at 9.05 s, is past the sending time and is left to the check after the
        // loop.
        if (c.at < 8.5f) {
            EXPECT_FALSE(peer.waitForFrames(1, 50)) << "nothing before 8.5 s";
        }
    }
    ASSERT_TRUE(peer.waitForFrames(1));
    // Two more seconds would reveal a message that is sent repeatedly.
    eng::headless::advance(2.0f);
    support::pumpFor(150);
    EXPECT_EQ(storyFrames(), 1u);
    // This message has no 16-bit zero after its code, so frame() does not fit: the length is 2 for
    // the code plus 4 for the role's id, which makes 6.
    EXPECT_EQ(peer.frames()[0], WireBytes().i32(6).u16(0x105D).i32(1).str());
    EXPECT_EQ(story(), s) << "the story stays until the battle starts";
}

TEST_F(NewPlayerStory, AReturningPlayerSeesNoStoryAndSendsNothing) {
    connect();
    enter();
    EXPECT_EQ(story(), nullptr);
    // Beyond the 8.5 s at which a story would have sent its message.
    eng::headless::advance(10.0f);
    support::pumpFor(150);
    EXPECT_EQ(storyFrames(), 0u);
}

TEST_F(NewPlayerStory, TouchesDuringTheStoryReachNothingBelow) {
    GlobalData::setNewPlayerEnter(true);
    connect();
    GameSceneUILayer* ui = enter();
    eng::Node* head = ui->findById(GameSceneUILayer::kHeadId);
    // The button's position is relative to its menu, so it is converted through the parent to get
    // the point on the screen.
    eng::headless::tap(head->getParent()->convertToWorldSpace(head->getPosition()));
    eng::headless::stepFrames(3);
    support::pumpFor(150);
    EXPECT_TRUE(peer.frames().empty());
    // Without the story the same tap asks for the own information.
    story()->removeFromParent();
    // The same tap now has to work. This shows that the silence before came from the story and not
    // from a tap that missed the button.
    eng::headless::tap(head->getParent()->convertToWorldSpace(head->getPosition()));
    eng::headless::stepFrames(3);
    ASSERT_TRUE(peer.waitForFrames(1));
    EXPECT_EQ(peer.frames()[0], frame(0x1501, WireBytes().i32(1).i32(1).i32(4).str()));
}

// ---- a long session ---------------------------------------------------------------------

namespace {
// Leaves the map: an empty scene in its place, the old one gone with its frames.
void leaveMap(eng::RefPtr<GameScene>& scene) {
    // The scene is taken by reference so that the fixture's own pointer is emptied. The director
    // can hold the scene too, which is why it is given another one and a few frames to complete
    // the change.
    scene.reset();
    GlobalData::freeMainRole();
    eng::Director::getInstance()->replaceScene(eng::Scene::create());
    eng::headless::stepFrames(3);
}
} // namespace

// Compares the number of live objects before and after twenty visits to the map, then checks the
// allocation report. The first round has to use the blink, the banner and the guide, or their
// first-time loading would look like a leak.
TEST_F(StatusDisplay, ALongSessionLeavesNoAllocationAndNoObjectBehind) {
    // A first round loads the pictures, sheets and fonts the caches keep.
    GameSceneUILayer* first = enter();
    first->setBlink(1500);
    velmora_addRollMsg(8, getStringCopy("roll msg"));
    GuideLayer::show(GameSceneUILayer::kHeadId, getStringCopy("guide tip"), 9);
    eng::headless::advance(1.1f);
    GuideLayer::close();
    leaveMap(scene);
    velmora_setRootNode(nullptr);
    // Counted with the map left and the tree released; the end of the test returns to the same
    // state, so the two numbers can be compared.
    const size_t live = eng::Ref::liveCount();
    support::installStatusTree();
    for (int i = 0; i < 20; ++i) {
        // The start runs from y 300 to 300 + 19 * 80 = 1820, inside the limits 250 and 1840, so
        // both groups begin visible.
        GameSceneUILayer* ui = enter(1500, 300 + i * 80);
        ui->setBlink(1500 + i % 6);
        eng::headless::advance(1.05f);
        // Starts a fade of the top group in odd rounds and of the bottom group in even ones;
        // outside the first round the map is left while it is still running.
        ui->updateUIPositionAccordingRolePos(1500, i % 2 ? 100 : 1900);
        if (i == 0) {
            for (int m = 0; m < 1000; ++m) {
                velmora_addRollMsg(8, getStringCopy("roll msg"));
                // A frame only every 50 messages, so many banners replace each other within a
                // single frame.
                if (m % 50 == 0) eng::headless::step();
            }
            for (int f = 0; f < 200; ++f) {
                // Clicks every 0.1 s, while the folding test allows 0.4 s for the movement, so
                // clicks come during a running fold. The even count ends in the state it began
                // with.
                ui->onClickSwitch(nullptr);
                eng::headless::advance(0.1f);
            }
            for (int g = 0; g < 50; ++g) {
                // Alternates between a button of the display and one of the status tree, each time
                // with a fresh copy of the text that has to be released.
                GuideLayer::show(g % 2 ? GameSceneUILayer::kHeadId : 1503, getStringCopy("guide tip"), 9);
                eng::headless::step();
                GuideLayer::close();
            }
            // Longer than the 4.2 s after which a banner is gone, so the last one ends by itself.
            eng::headless::advance(4.5f);
        }
        leaveMap(scene);
    }
    EXPECT_EQ(GuideLayer::getInstance(), nullptr);
    velmora_setRootNode(nullptr);  // with the hints its buttons still carry
    // The caches may have let go of a picture meanwhile, never keep one more.
    EXPECT_LE(eng::Ref::liveCount(), live);
    test_support::expectEmptyAllocationReport();
}
