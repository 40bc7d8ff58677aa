// The private-message window, opened as the product opens it (the friends menu, or the
// notification's local function 0x10008): its layout by contact, the conversation, the
// text it sends and the echo it keeps, other senders' messages. The voice recorder of the
// window and of the chat strip, with a scripted host device and the engine's clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Net/velmora_friend.h"
#include "Net/velmora_msgqueue.h"
#include "Scene/MsgLayer.h"
#include "Scene/VoiceRecorder.h"
#include "Tlv/Tlv_callFunCode.h"
#include "Util/Utils.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sprite.h"
#include "eng/Texture2D.h"
#include "gui/QNLableTTF.h"
#include "gui/QNRichTextScrollView.h"
#include "support/ScriptedVoiceDevice.h"
#include "support/ShownTexts.h"
#include "support/TempDir.h"

#include "SocialFixture.h"

namespace {
using namespace social;
using support::ScriptedVoiceDevice;

// Drives the private-message window and the chat strip through touches, direct clicks and server
// messages, then compares what came out: frames at the peer, calls logged by the scripted voice
// device, and the texts and nodes on screen. A recording starts on a press, swaps the input box
// for a countdown label, and ends on release, at the time limit or when its panel leaves the
// stage. Tests move the headless clock by hand, so waits and countdowns are exact. The message
// queue, writable path, speech limit and paused-sound flag are process-wide, so the fixture sets
// them up before each test and puts them back afterwards.
constexpr const char* kMyName = "我";

// 0x1908: sender, name, text, speech id, voice.
std::string privateLine(int sender, const std::string& name, const std::string& text) {
    // Body without the message code, which mapfixture::parse takes separately. Speech id and voice
    // are fixed, since these tests look at the text.
    return WireBytes().i32(sender).str16(name).str16(text).i32(0).str32("").str();
}
// The text request has a zero 16-bit field ahead of its body. The clip frames built below do not,
// so they go through plain directly.
std::string withHall(int code, const std::string& body) { return plain(code, WireBytes().u16(0).raw(body).str()); }

// Both suites below are aliases of this fixture, so a change here reaches the text tests as well
// as the voice tests.
class SocialVoiceFixture : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        // The length is in bytes, not characters: 我 is one character but three bytes in UTF-8. The
        // echo tests rely on this name appearing in front of the text.
        me->setRoleName(getStringCopy(kMyName), static_cast<int>(std::strlen(kMyName)));
        // Message and notification counts are asserted as absolute numbers, so the queue has to
        // start empty.
        velmora_msgqueue_deinit();
        previousPath = eng::FileUtils::getInstance()->getWritablePath();
        // The trailing slash matters: the recorder's file names follow the directory directly, and
        // path() builds the same string for the comparison with the "start" call.
        eng::FileUtils::getInstance()->setWritablePath(dir.path() + "/");
        ScriptedVoiceDevice::install(&voice);
        // With 5 seconds the countdown label starts at 5, the number the strip test expects.
        GlobalData::setMaxSpeechTime(5);
    }
    void TearDown() override {
        // An open window goes first, while the scripted device is still installed, because leaving
        // the stage can stop a recording and that stop must reach the script and not a host
        // already reset.
        if (MsgLayer* w = MsgLayer::getInstance()) w->removeFromParent();
        eng::headless::step();
        host::DesktopHost::getInstance()->reset();
        eng::FileUtils::getInstance()->setWritablePath(previousPath);
        // A test that ended in the middle of a recording leaves the sound paused, which would make
        // the next test's musicPaused() checks wrong.
        if (Utils::hasPausedSound) Utils::resumeMusic();
        velmora_msgqueue_deinit();
        GlobalData::setMaxSpeechTime(5);
        ChatFixture::TearDown();
    }
    // The notification's script: local function 0x10008 with the sender.
    MsgLayer* openFromNotification(int sender) {
        // The step lets the scripted call take effect before the window is looked up. If a window
        // is already open, that one comes back, even when it belongs to another sender, so tests
        // close it before opening the next.
        serverRunsLocalFunction(0x10008, sender);
        eng::headless::step();
        return MsgLayer::getInstance();
    }
    // The conversation shown, without the two zero bytes the queue ends its buffer with.
    std::string conversation() {
        MsgLayer* w = MsgLayer::getInstance();
        // No window gives an empty string too, so an empty result alone does not prove that a
        // window is open.
        std::string shown = w ? w->getConversation()->getRichText()->getMarkup() : "";
        while (!shown.empty() && shown.back() == '\0') shown.pop_back();
        return shown;
    }
    std::string path(const char* file) const { return dir.path() + "/" + file; }
    bool musicPaused() const { return Utils::hasPausedSound; }
    // Touches are given in world coordinates. The centre is taken in the node's own space first: a
    // 100 x 35 button is hit at (50, 17.5) from its corner, wherever its parents stand.
    static Vec2 centreOf(eng::Node* n) { return n->convertToWorldSpace(Vec2(n->getContentSize().width / 2, n->getContentSize().height / 2)); }
    // Press and hold a button, and let go.
    static void press(eng::Node* button) {
        // Press and release share the touch id 7, so the end is matched to the touch the button
        // took at the start.
        eng::headless::touchBegan(7, centreOf(button));
        eng::headless::step();
    }
    static void release(eng::Node* button) {
        eng::headless::touchEnded(7, centreOf(button));
        eng::headless::step();
    }
    static std::string countdownLabel(eng::Node* owner) {
        // Empty when nothing is being recorded, because the node that holds the label exists just
        // for the time of a recording.
        eng::Node* node = owner->getChildByTag(VoiceRecorder::kNodeTag);
        auto* label = node ? dynamic_cast<QNLableTTF*>(node->getChildByTag(VoiceRecorder::kLabelTag)) : nullptr;
        return label ? label->getString() : "";
    }
    // 0x1A15 as the strip sends a clip: map, line, own id, channel, clip.
    static std::string stripClip(int channel, const std::string& clip) {
        // The clip has a 32-bit length: the largest one sent here is 500000 bytes, far more than
        // 16 bits can count.
        return plain(0x1A15, WireBytes().i32(mapfixture::kMapId).u8(mapfixture::kLine).i32(mapfixture::kMeId).i32(channel).str32(clip).str());
    }
    // 0x192D as the window sends one: contact, own id, clip.
    static std::string windowClip(int contact, const std::string& clip) {
        // The contact comes before the own id, and unlike the strip's clip there is no map, line
        // or channel.
        return plain(0x192D, WireBytes().i32(contact).i32(mapfixture::kMeId).str32(clip).str());
    }

    testsupport::TempDir dir;
    std::string previousPath;
    // Installed by pointer, so a test can change the clip or the start result at any time and the
    // device sees it. It has to outlive the installation, which TearDown ends before the members
    // are destroyed.
    ScriptedVoiceDevice::Script voice;
};
using PrivateMessageWindow = SocialVoiceFixture;
using VoiceRecording = SocialVoiceFixture;
} // namespace

// Name and head value act separately: a name brings the banner, and a head value also brings the
// head and shortens the conversation from 280 to 200 to make room.
TEST_F(PrivateMessageWindow, TheLayoutFollowsTheContact) {
    // The friends menu gives head value and name; the notification only the sender.
    struct Case {
        const char* name;
        int value;
        const char* contactName;
        float height;
        bool head, banner;
    } cases[] = {
        {"from the notification", 0, nullptr, 280, false, false},
        {"a contact with a head value", 3, "青云客", 200, true, true},
        {"a named contact without one", 0, "白露", 280, false, true},
    };
    const Vec2 c = VisibleRect::center();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MsgLayer* w = nullptr;
        if (k.contactName) {
            // The notification carries no name or head value, so the named cases build the window
            // directly and add it to the same scene.
            w = MsgLayer::create(9, k.value, k.contactName);
            scene->getScene()->addChild(w);
        } else {
            w = openFromNotification(9);
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->getParent(), static_cast<eng::Node*>(scene->getScene()));
        EXPECT_EQ(w->getFrame()->getPosition(), c);
        EXPECT_EQ(w->getFrame()->getContentSize(), eng::Size(320, 380));
        EXPECT_EQ(w->getFrame()->getLocalZOrder(), 100);
        EXPECT_EQ(w->getConversationBackground()->getContentSize(), eng::Size(300, k.height));
        EXPECT_EQ(w->getConversationBackground()->getPosition(), Vec2(c.x - 150, c.y - 100));
        // The view is 4 smaller than its background both ways: 300 x 200 gives 296 x 196, and 300
        // x 280 gives 296 x 276.
        EXPECT_EQ(w->getConversation()->getViewSize(), eng::Size(296, k.height - 4));
        EXPECT_EQ(w->getConversation()->getPosition(), Vec2(c.x - 150, c.y - 100));
        EXPECT_EQ(w->getHead() != nullptr, k.head);
        if (k.head) {
            EXPECT_EQ(w->getHead()->getPosition(), Vec2(c.x - 110, c.y + 135));
            EXPECT_FLOAT_EQ(w->getHead()->getScale(), 0.4f);
            EXPECT_EQ(w->getHead()->getLocalZOrder(), 102);
        }
        EXPECT_EQ(w->getNameBanner() != nullptr, k.banner);
        EXPECT_EQ(w->getInputBox()->getPosition(), Vec2(c.x - 130, c.y - 137));
        EXPECT_EQ(w->getInputBox()->getContentSize(), eng::Size(205, 30));
        EXPECT_EQ(w->getCloseButton()->getPosition(), Vec2(c.x + 140, c.y + 170));
        EXPECT_EQ(w->getRecordButton()->getPosition(), Vec2(c.x - 70, c.y - 160));
        EXPECT_EQ(w->getRecordButton()->getContentSize(), eng::Size(100, 35));
        EXPECT_TRUE(captionSays(w->getRecordButton(), "按住说话"));
        EXPECT_EQ(w->getSendButton()->getPosition(), Vec2(c.x + 90, c.y - 160));
        EXPECT_EQ(w->getSendButton()->getParent()->getLocalZOrder(), 104);
        // Closing through a real tap tests the button and also clears the way for the next case,
        // since an open window would be returned instead of a new one.
        eng::headless::tap(centreOf(w->getCloseButton()));
        eng::headless::step();
        EXPECT_EQ(MsgLayer::getInstance(), nullptr) << "the close button";
    }
}

TEST_F(PrivateMessageWindow, TheConversationShowsTheContactsLinesOnlyAndMarksThemRead) {
    // Both lines arrive before a window exists, so both are stored unread and both are announced.
    mapfixture::parse(0x1908, privateLine(9, "友", "第一句\n"));
    mapfixture::parse(0x1908, privateLine(8, "他", "别人的\n"));
    EXPECT_EQ(velmora_getNewRequestCount(), 2);
    MsgLayer* w = openFromNotification(9);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(conversation(), "第一句\n");
    // Opening the window is what marks the stored line as read; nothing else has touched it.
    EXPECT_TRUE(velmora_getFirstMessageByRoleId(9)->read);
    mapfixture::parse(0x1908, privateLine(9, "友", "第二句\n"));
    EXPECT_EQ(conversation(), "第一句\n第二句\n") << "joined as the store gives them";
    // 276 is the view height, 280 less 4. An offset of view height minus content height puts the
    // top edges together: content 40 high would sit at 236.
    EXPECT_FLOAT_EQ(w->getConversation()->getContentOffset().y,
                    276 - w->getConversation()->getContainer()->getContentSize().height)
        << "shown from the top";
    EXPECT_EQ(velmora_getNewRequestCount(), 2) << "the open conversation's line is not announced";

    // B's message while A is open: A's view stays, B's message waits with one notification.
    mapfixture::parse(0x1908, privateLine(8, "他", "又一句\n"));
    EXPECT_EQ(conversation(), "第一句\n第二句\n");
    EXPECT_EQ(velmora_getNewRequestCount(), 3);
    EXPECT_FALSE(velmora_getFirstMessageByRoleId(8)->read);
    // The first window must be gone before the other sender's opens, or the call would return the
    // one for contact 9. Sender 8's lines then appear together, the one from before and the one
    // that waited.
    w->onClickClose();
    eng::headless::step();
    ASSERT_NE(openFromNotification(8), nullptr);
    EXPECT_EQ(conversation(), "别人的\n又一句\n");
}

TEST_F(PrivateMessageWindow, SendingGoesOutWithTheContactAndEchoesOwnNameAndText) {
    MsgLayer* w = openFromNotification(9);
    ASSERT_NE(w, nullptr);
    // typed goes into the box and sent is what the frame must carry. In the second case the bytes
    // 0x01 and 0x0A are dropped and "ab" is left; in the last nothing is left, so nothing goes
    // out.
    struct Case {
        const char* name;
        std::string typed;
        std::string sent;  // "" sends nothing
    } cases[] = {
        {"a line", "你好", "你好"},
        {"control bytes dropped", "a\x01\nb", "ab"},
        {"empty", "", ""},
        {"only control bytes", "\x02", ""},
    };
    // One window serves all the cases, so its conversation grows and the expected text has to be
    // gathered along the way.
    std::string shown;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The window leaves the text in the box after sending, so without clearing it the next
        // case would be typed behind the previous one.
        w->getInputBox()->setRichText("");
        w->getInputBox()->insertText(k.typed);
        // Frames are counted from here, so what opening the window or an earlier case sent does
        // not disturb the comparison.
        size_t before = framesSettled();
        eng::headless::tap(centreOf(w->getSendButton()));
        eng::headless::step();
        if (k.sent.empty()) {
            EXPECT_EQ(framesSettled(), before);
        } else {
            EXPECT_EQ(framesAfter(before, 1),
                      std::vector<std::string>{withHall(0x1907, WireBytes().i32(9).i32(mapfixture::kMeId).str16(k.sent).str())});
            shown += std::string(kMyName) + ":" + k.sent + "\n";
        }
        EXPECT_EQ(conversation(), shown);
        EXPECT_EQ(w->getInputBox()->getText(), k.typed) << "the input keeps the text";
    }
    EXPECT_EQ(velmora_getNewRequestCount(), 0) << "own lines are not announced";
}

TEST_F(PrivateMessageWindow, ALongLineIsCutToTheCapAndItsEchoStillFits) {
    MsgLayer* w = openFromNotification(9);
    // The 2000 characters have to exceed kTextCap, or there would be nothing to cut.
    std::string typed(2000, 'x');
    w->getInputBox()->insertText(typed);
    size_t before = framesSettled();
    w->onClickSend();
    std::string cut(MsgLayer::kTextCap, 'x');
    EXPECT_EQ(framesAfter(before, 1),
              std::vector<std::string>{withHall(0x1907, WireBytes().i32(9).i32(mapfixture::kMeId).str16(cut).str())});
    // The echo is longer than the text sent: three bytes of name, a colon and a line feed make 5
    // bytes on top of the cap, and none of the text may be lost for them.
    EXPECT_EQ(conversation(), std::string(kMyName) + ":" + cut + "\n");
}

TEST_F(PrivateMessageWindow, AFullQueueRefusesTheEchoAndKeepsNothing) {
    MsgLayer* w = openFromNotification(9);
    // The loop runs kMessageQueueLimit + 1 times, because the queue still takes a message when it
    // holds exactly the limit. The senders start at 100, so none is contact 9 and its conversation
    // stays empty.
    for (int i = 0; i <= kMessageQueueLimit; ++i) mapfixture::parse(0x1908, privateLine(100 + i, "x", "unread\n"));
    ASSERT_EQ(velmora_getMessageCount(), kMessageQueueLimit + 1);
    w->getInputBox()->insertText("满了");
    w->onClickSend();
    EXPECT_EQ(conversation(), "") << "the refused echo is not shown";
    // The count is unchanged, so the refused echo neither entered the queue nor pushed an older
    // message out.
    EXPECT_EQ(velmora_getMessageCount(), kMessageQueueLimit + 1);
}

TEST_F(PrivateMessageWindow, WithoutAMainRoleNothingIsSentOrEchoed) {
    MsgLayer* w = openFromNotification(9);
    w->getInputBox()->insertText("hi");
    // The role is freed after the window opens, so each of the three entry points has to cope with
    // its absence by itself.
    GlobalData::freeMainRole();
    size_t before = framesSettled();
    w->onClickSend();
    w->addMyChatHistory("x", 1);
    w->onClickRecordSpeech(nullptr, 1);
    EXPECT_EQ(framesSettled(), before);
    EXPECT_EQ(velmora_getMessageCount(), 0);
    EXPECT_TRUE(voice.calls.empty());
}

TEST_F(PrivateMessageWindow, ANewMessageWhileOneIsOpenDoesNotOpenAnother) {
    MsgLayer* w = openFromNotification(9);
    // The same pointer comes back and the contact stays 9, so a conversation in progress is not
    // switched to the new sender while the player is typing.
    EXPECT_EQ(openFromNotification(8), w);
    EXPECT_EQ(w->getContactRoleId(), 9);
}

// ---- voice ---------------------------------------------------------------------------------

TEST_F(VoiceRecording, TheStripRecordsOnSceneOrTeamCountsDownAndSendsAMomentAfterTheRelease) {
    ChatPanel* strip = addStrip();
    QNButton* speaker = strip->getSpeakerButton();
    QNRichEdit* box = strip->getInputBox();

    // The channel is a static of ChatPanel, shared by all strips, so the test sets it before each
    // press that depends on it.
    ChatPanel::_sendChannel = 0;
    press(speaker);
    EXPECT_TRUE(testsupport::shows(testsupport::toastText(), "语音说话只能在场景频道或队伍频道使用！"));
    EXPECT_TRUE(voice.calls.empty());
    EXPECT_FALSE(musicPaused()) << "playback untouched";
    release(speaker);

    ChatPanel::_sendChannel = 3;
    voice.clip = "abc";
    size_t before = framesSettled();
    press(speaker);
    // The whole list is compared, which also proves that the refused press on channel 0 never
    // reached the host.
    EXPECT_EQ(voice.calls, std::vector<std::string>{"start " + path("sendRecord")});
    EXPECT_TRUE(musicPaused());
    EXPECT_TRUE(isPlayingSpeech) << "received voice held";
    EXPECT_EQ(box->getParent(), nullptr) << "the label stands in the box's place";
    EXPECT_EQ(countdownLabel(strip), "录音中,5秒后自动结束");
    eng::Node* label = strip->getChildByTag(VoiceRecorder::kNodeTag)->getChildByTag(VoiceRecorder::kLabelTag);
    EXPECT_EQ(label->getPosition(), Vec2(100, 10));
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0, 0));
    // Slightly more than a second, so the first tick has surely passed and the label has gone from
    // 5 to 4.
    eng::headless::advance(1.05f);
    EXPECT_EQ(countdownLabel(strip), "录音中,4秒后自动结束");
    press(speaker);  // a press while recording does nothing
    EXPECT_EQ(voice.calls.size(), 1u);

    release(speaker);
    EXPECT_EQ(strip->getChildByTag(VoiceRecorder::kNodeTag), nullptr);
    EXPECT_EQ(box->getParent(), strip) << "the box is back";
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(voice.calls.size(), 1u) << "the host is stopped only after the wait";
    ChatPanel::_sendChannel = 5;  // the clip goes on the channel current when it is sent
    // After 0.2 s the strip is still waiting, and after 0.35 s in all it has stopped and sent, so
    // the wait ends between the two.
    eng::headless::advance(0.2f);
    EXPECT_EQ(voice.calls.size(), 1u);
    eng::headless::advance(0.15f);
    EXPECT_EQ(voice.calls.back(), "stop");
    // Recorded on channel 3 but sent on 5, the value set during the wait.
    EXPECT_EQ(framesAfter(before, 1), std::vector<std::string>{stripClip(5, "abc")});
    EXPECT_FALSE(musicPaused());
    EXPECT_FALSE(std::filesystem::exists(path("sendRecord"))) << "the clip is deleted once sent";
}

TEST_F(VoiceRecording, TheStripRecordsOnlyOnTheSceneAndTeamChannels) {
    ChatPanel* strip = addStrip();
    QNButton* speaker = strip->getSpeakerButton();
    struct Case {
        int channel;
        bool records;
    } cases[] = {{0, false}, {1, false}, {3, true}, {4, false}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel));
        ChatPanel::_sendChannel = c.channel;
        // The script keeps its log across cases, so it is cleared to let the call count stand for
        // this channel alone.
        voice.calls.clear();
        voice.clip = "abc";
        size_t before = framesSettled();
        press(speaker);
        EXPECT_EQ(voice.calls.size(), c.records ? 1u : 0u);
        EXPECT_EQ(strip->getChildByTag(VoiceRecorder::kNodeTag) != nullptr, c.records);
        release(speaker);
        // Long enough for the wait after the release. For a refused channel it gives a wrongly
        // sent clip the time to show up.
        eng::headless::advance(0.35f);
        if (c.records)
            EXPECT_EQ(framesAfter(before, 1), std::vector<std::string>{stripClip(c.channel, "abc")});
        else
            EXPECT_EQ(framesSettled(), before);
    }
}

// A limit of 0 records for 1 second, 3 stays 3, and 90 is brought down to 60.
TEST_F(VoiceRecording, TheCountdownEndsAtTheSpeechLimitClampedToOneToSixtySeconds) {
    struct Case {
        int limit;
        float stopsAfter;
    } cases[] = {{0, 1}, {3, 3}, {90, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        GlobalData::setMaxSpeechTime(c.limit);
        MsgLayer* w = openFromNotification(9);
        ASSERT_NE(w, nullptr);
        voice.calls.clear();
        w->onClickRecordSpeech(w->getRecordButton(), 1);
        ASSERT_TRUE(w->isRecording());
        // Stops 0.1 s short of the end, then 0.2 s more crosses it: for a limit of 90 the window
        // still records at 59.9 s and has stopped by 60.1 s. Steps of 0.05 s let the countdown
        // tick as it would in play.
        eng::headless::advance(c.stopsAfter - 0.1f, 0.05f);
        EXPECT_TRUE(w->isRecording());
        eng::headless::advance(0.2f);
        EXPECT_FALSE(w->isRecording()) << "stopped at 0";
        EXPECT_EQ(voice.calls.back(), "stop");
        EXPECT_EQ(w->getChildByTag(VoiceRecorder::kNodeTag), nullptr);
        w->onClickClose();
        eng::headless::step();
    }
}

TEST_F(VoiceRecording, TheWindowStopsAtOnceSendsTheClipAndEchoesTheVoiceLine) {
    MsgLayer* w = openFromNotification(9);
    ASSERT_NE(w, nullptr);
    // The length is given because the clip starts with a zero byte, which would end a C string at
    // once. It shows that the bytes are sent by length.
    voice.clip = std::string("\0\1voice", 7);
    size_t before = framesSettled();
    press(w->getRecordButton());
    // The window records into receiveRecord and the strip into sendRecord, so the two do not share
    // a clip file.
    EXPECT_EQ(voice.calls, std::vector<std::string>{"start " + path("receiveRecord")});
    EXPECT_TRUE(captionSays(w->getRecordButton(), "正在录音"));
    EXPECT_EQ(w->getInputBox()->getParent(), nullptr);
    const Vec2 c = VisibleRect::center();
    eng::Node* node = w->getChildByTag(VoiceRecorder::kNodeTag);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getLocalZOrder(), MsgLayer::kRecordingZ);
    EXPECT_EQ(node->getChildByTag(VoiceRecorder::kLabelTag)->getPosition(), Vec2(c.x, c.y - 127));
    // The release runs a single step and no further time is advanced, so the stop and the frame
    // cannot come from a timer like the strip's.
    release(w->getRecordButton());
    EXPECT_EQ(voice.calls.back(), "stop") << "no wait in the window";
    EXPECT_EQ(framesAfter(before, 1), std::vector<std::string>{windowClip(9, voice.clip)});
    EXPECT_EQ(conversation(), std::string(kMyName) + ":（语音）\n");
    EXPECT_TRUE(captionSays(w->getRecordButton(), "按住说话"));
    EXPECT_EQ(w->getInputBox()->getParent(), w);
    // The box was taken out of the window for the recording, so its drawing order has to be given
    // again when it returns.
    EXPECT_EQ(w->getInputBox()->getLocalZOrder(), 103);
    EXPECT_FALSE(musicPaused());
}

// The cap is 500000 bytes and is itself allowed. A file left from an earlier recording must not
// pass for a new one when the device writes nothing.
TEST_F(VoiceRecording, OnlyAClipRecordedNowAndWithinTheCapGoesOut) {
    struct Case {
        const char* name;
        bool writes;
        std::string clip;
        std::string stale;  // in the file before the press
        bool sent;
    } cases[] = {
        {"a clip", true, "clip", "", true},
        {"nothing recorded over a stale clip", false, "", "old clip", false},
        {"an empty clip", true, "", "", false},
        {"at the cap", true, std::string(500000, 'v'), "", true},
        {"one byte over it", true, std::string(500001, 'v'), "", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (bool window : {false, true}) {
            SCOPED_TRACE(window ? "window" : "strip");
            voice.writeAtStop = k.writes;
            voice.clip = k.clip;
            const char* file = window ? "receiveRecord" : "sendRecord";
            // Written before the press, so starting or finishing the recording has to keep these
            // old bytes from being sent.
            if (!k.stale.empty()) std::ofstream(path(file), std::ios::binary) << k.stale;
            size_t before = framesSettled();
            if (window) {
                MsgLayer* w = openFromNotification(9);
                w->onClickRecordSpeech(w->getRecordButton(), 1);
                // 1 is the press and 32 ends it. The window is done when this call returns, so it
                // can be closed straight away, while the strip below needs its wait.
                w->onClickRecordSpeech(w->getRecordButton(), 32);
                w->onClickClose();
            } else {
                ChatPanel* strip = addStrip();
                strip->onClickRecordSpeech(strip->getSpeakerButton(), 1);
                strip->onClickRecordSpeech(strip->getSpeakerButton(), 32);
                eng::headless::advance(0.35f);
            }
            eng::headless::step();
            if (k.sent) {
                // Half a megabyte takes longer to arrive than a short frame, hence the longer
                // limit.
                ASSERT_TRUE(peer.waitForFrames(before + 1, 8000));
                std::string f = peer.frames().back();
                // The channel is not set in this test: 3 is what the fixture starts with.
                EXPECT_EQ(f, window ? windowClip(9, k.clip) : stripClip(3, k.clip));
            } else {
                EXPECT_EQ(framesSettled(), before);
            }
            EXPECT_FALSE(musicPaused()) << "playback always resumes";
            EXPECT_FALSE(isPlayingSpeech);
        }
    }
}

TEST_F(VoiceRecording, ReleasingTwiceOrPressingWhileFinishingGivesTheBoxBackOnceAndSendsOnce) {
    ChatPanel* strip = addStrip();
    QNRichEdit* box = strip->getInputBox();
    size_t before = framesSettled();
    // The button argument may be null. The first two calls start and finish a recording, and the
    // three after them arrive during the wait and must change nothing.
    strip->onClickRecordSpeech(nullptr, 1);
    strip->onClickRecordSpeech(nullptr, 32);
    strip->onClickRecordSpeech(nullptr, 32);   // drag off after the release
    strip->onClickRecordSpeech(nullptr, 1);    // pressed again while finishing: ignored
    strip->onClickRecordSpeech(nullptr, 128);  // a late countdown end
    int boxes = 0;
    // Counts how often the box is among the children: a second return would add it again, and a
    // lost one would give 0.
    for (eng::Node* child : strip->getChildren()) boxes += child == box;
    EXPECT_EQ(boxes, 1);
    eng::headless::advance(0.35f);
    strip->sendRecord();  // a second finishing call
    // "clip" is what the script records when a test does not choose a clip.
    EXPECT_EQ(framesAfter(before, 1), std::vector<std::string>{stripClip(3, "clip")});
    EXPECT_EQ(framesSettled(), before + 1);
    EXPECT_EQ(std::count(voice.calls.begin(), voice.calls.end(), "stop"), 1);
    EXPECT_FALSE(strip->isRecording());
}

TEST_F(VoiceRecording, LeavingTheStageMidRecordingStopsTheHostRestoresAndSendsNothing) {
    struct Case {
        const char* name;
        bool window;
        bool released;  // finishing rather than recording
    } cases[] = {{"strip recording", false, false}, {"strip finishing", false, true}, {"window recording", true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        voice.calls.clear();
        size_t before = framesSettled();
        // Keeps the panel alive after it leaves the scene, so the box and the recording node can
        // still be examined.
        eng::RefPtr<eng::Node> owner;
        QNRichEdit* box = nullptr;
        if (k.window) {
            MsgLayer* w = openFromNotification(9);
            owner.reset(w);
            box = w->getInputBox();
            w->onClickRecordSpeech(nullptr, 1);
        } else {
            ChatPanel* strip = addStrip();
            owner.reset(strip);
            box = strip->getInputBox();
            strip->onClickRecordSpeech(nullptr, 1);
            if (k.released) strip->onClickRecordSpeech(nullptr, 32);
            // The test takes the strip off the stage itself, so it also leaves the fixture's list.
            strips.pop_back();
        }
        ASSERT_TRUE(musicPaused());
        owner->removeFromParent();
        // Well beyond the strip's wait, so a send still pending after the removal would show up as
        // an extra frame.
        eng::headless::advance(1.5f);
        EXPECT_EQ(voice.calls.back(), "stop");
        EXPECT_EQ(box->getParent(), owner.get()) << "the box is back in its panel";
        EXPECT_TRUE(box->isEnabled());
        EXPECT_EQ(owner->getChildByTag(VoiceRecorder::kNodeTag), nullptr);
        EXPECT_FALSE(musicPaused());
        EXPECT_FALSE(isPlayingSpeech);
        EXPECT_EQ(framesSettled(), before);
    }
}

TEST_F(VoiceRecording, AHostThatCannotRecordLeavesThePanelAsItWas) {
    // The device refuses to start. The strip has paused the sound before it learns this and must
    // undo it, while the window asks the device first.
    voice.startResult = false;
    ChatPanel* strip = addStrip();
    strip->onClickRecordSpeech(nullptr, 1);
    EXPECT_TRUE(testsupport::shows(testsupport::toastText(), "语音功能启动失败!"));
    EXPECT_FALSE(strip->isRecording());
    // The box must still be in the strip, since no recording will end later to bring it back.
    EXPECT_EQ(strip->getInputBox()->getParent(), strip);
    EXPECT_FALSE(musicPaused()) << "the strip resumes what it paused";
    MsgLayer* w = openFromNotification(9);
    w->onClickRecordSpeech(nullptr, 1);
    EXPECT_FALSE(w->isRecording());
    EXPECT_TRUE(captionSays(w->getRecordButton(), "按住说话"));
    EXPECT_FALSE(musicPaused()) << "the window never paused";
}
