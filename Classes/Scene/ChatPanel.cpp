/*
 * Runs the chat strips and holds the chat helpers that the window uses too. Every strip registers
 * itself in a static list, through which refresh and show reach them all. Typed text goes from the
 * box's listener into the shared text, and from there into other boxes by updateInputField.
 * Sending cuts the text to a byte cap and picks the message by channel and by whether a battle is
 * on. Voice input is handed to a VoiceRecorder, which is abandoned when the strip leaves the stage
 * or dies.
 */
#include "Scene/ChatPanel.h"

#include <algorithm>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_battle.h"
#include "Net/velmora_chat.h"
#include "Scene/BattleLayer.h"
#include "Scene/ChatLayer.h"
#include "Scene/GameScene.h"
#include "Scene/VoiceRecorder.h"
#include "Tlv/Tlv_toast.h"
#include "Tlv/TlvPlayerLinks.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/Scene.h"
#include "eng/Touch.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/QNMenu.h"
#include "gui/QNRichEdit.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/RichText.h"

std::string ChatPanel::_textvalue;
int ChatPanel::_sendChannel = 3;
std::vector<ChatPanel*>* ChatPanel::_chatPanels = nullptr;

namespace {
// Byte caps of the chat messages' length fields, kept so that a reply carrying the text
// in a signed 16-bit field still fits.
constexpr size_t kSceneCap = 255, kTeamCap = 127, kLongCap = 1024;

// Indexed by channel number, so the order must not change. Channel 6 is the combined view, a
// filter that sendChat refuses, as it does 2.
const char* const kCaptions[] = {"世界", "喇叭", "系统", "场景", "帮派", "队伍", "综合"};

// The length of the emotion code "#表N#" starting at pos, or 0.
size_t emotionCodeAt(const std::string& s, size_t pos) {
    // In UTF-8 the head takes 4 bytes, so "#表12#" gives 4 + 2 + 1 = 7. Without a digit or the
    // closing '#' the result is 0 and the text counts as ordinary characters. A tail shorter than
    // the head simply compares unequal.
    static const std::string head = "#表";
    if (s.compare(pos, head.size(), head) != 0) return 0;
    size_t i = pos + head.size(), digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (digits == 0 || i >= s.size() || s[i] != '#') return 0;
    return i + 1 - pos;
}

// The length of the UTF-8 character starting at pos: its lead byte and the continuation
// bytes after it.
size_t characterAt(const std::string& s, size_t pos) {
    // Starting at 1 means the result is never 0, even on a malformed byte, so the loop in
    // cutForSending keeps advancing. "世" gives 3.
    size_t n = 1;
    while (pos + n < s.size() && (static_cast<unsigned char>(s[pos + n]) & 0xC0) == 0x80) ++n;
    return n;
}
} // namespace

ChatPanel::ChatPanel() {
    if (!_chatPanels) _chatPanels = new std::vector<ChatPanel*>;  // lives as long as the process
    _chatPanels->push_back(this);
}

ChatPanel::~ChatPanel() {
    if (recorder_) recorder_->abandon();
    // A strip left in the list would be reached by the next refresh or show after its death. The
    // list itself needs no null check, as the constructor has made it.
    auto it = std::find(_chatPanels->begin(), _chatPanels->end(), this);
    if (it != _chatPanels->end()) _chatPanels->erase(it);
    VELMORA_FREE(shown_);
}

const char* ChatPanel::channelCaption(int channel) {
    return channel >= 0 && channel < static_cast<int>(std::size(kCaptions)) ? kCaptions[channel] : "";
}

int ChatPanel::channelOfMenuEntry(int entry) {
    static const int kChannels[] = {3, 0, 4, 5, 1};
    // The menu's order differs from the channel numbers: entries 0 to 4 give 3, 0, 4, 5 and 1.
    // Channels 2 and 6 are left out, so they cannot be picked for sending.
    return entry >= 0 && entry < 5 ? kChannels[entry] : -1;
}

eng::Node* ChatPanel::addNineSlice(eng::Node* parent, const char* image, float w, float h, float ax, float ay,
                                   float x, float y, int z) {
    // Callers here ignore a null result, so a missing frame picture does not stop the layout.
    eng::Scale9Sprite* s = eng::Scale9Sprite::create(image);
    if (!s) return nullptr;
    s->setPreferredSize(eng::Size(w, h));
    s->setAnchorPoint(eng::Vec2(ax, ay));
    s->setPosition(x, y);
    parent->addChild(s, z);
    return s;
}

ChatPanel* ChatPanel::create() {
    auto* panel = new ChatPanel;
    panel->autorelease();
    // On failure the strip needs no delete, as the autorelease above already accounts for it.
    if (!panel->init() || !panel->layout()) return nullptr;
    return panel;
}

bool ChatPanel::layout() {
    setContentSize(eng::Size(kWidth, kHeight));
    addNineSlice(this, "gui/frame_6.png", 433, 95, 0, 0, 0, 0);
    addNineSlice(this, "gui/bg_edit.png", 433, 40, 0, 0, 0, 0);

    // Starts empty; updateData at the end of the layout brings in the lines.
    view_ = QNRichTextScrollView::create(nullptr, 0, eng::Size(kViewW, kViewH));
    if (!view_) return false;
    // Lines are written by players: their links may only replay voice, walk or open a
    // private window.
    view_->getRichText()->setLinkRunner(Tlv_runPlayerLink);
    view_->setPosition(kViewX, kViewY);
    addChild(view_);

    input_ = QNRichEdit::create(eng::Size(200, 34));
    if (!input_) return false;
    input_->setPosition(60, 3);
    input_->setRichtextDelegate(this);
    addChild(input_);
    // Comes after the box is made and its listener set, so a new strip starts with the text
    // already pending elsewhere.
    updateInputField();

    // The caption names the shared channel the strip will send on (a strip made in a
    // battle used to say "场景" while sending to the world).
    channelButton_ = QNButton::createWithScale9("gui/sbtn_blue.png", channelCaption(_sendChannel), FontStyle::BUTTON,
                                                eng::Size(50, 34), [this](eng::Ref*) { onClickInputChannel(); });
    sendButton_ = QNButton::createWithScale9("gui/sbtn_yellow.png", "发送", FontStyle::BUTTON, eng::Size(50, 34),
                                             [this](eng::Ref*) { onClickSend(); });
    speakerButton_ = QNButton::create("gui/btn_speaker.png", nullptr);
    // Takes the button's events instead of a plain click, because holding and letting go must
    // reach the recorder separately.
    if (speakerButton_) speakerButton_->setCallback([this](QNButton* b, int event) { onClickRecordSpeech(b, event); });
    // Checked before the buttons are placed or added, since the code below uses all three without
    // asking again.
    if (!channelButton_ || !sendButton_ || !speakerButton_) return false;
    channelButton_->setPosition(30, 19);
    sendButton_->setPosition(406, 19);
    speakerButton_->setPosition(35, 63);
    menu_ = eng::Menu::create();
    menu_->setPosition(0, 0);
    menu_->addChild(channelButton_);
    menu_->addChild(sendButton_);
    menu_->addChild(speakerButton_);
    addChild(menu_, 1);

    VoiceRecorder::Config voice;
    voice.file = "sendRecord";
    voice.pauseBeforeStart = true;
    voice.finishDelay = 0.3f;
    voice.labelAnchor = eng::Vec2(0, 0);
    voice.labelPosition = eng::Vec2(100, 10);
    voice.nodeZ = 0;
    // Captures nothing: the channel is static, so the check sees the current choice even if
    // another strip made it.
    voice.mayStart = [] {
        if (_sendChannel == 3 || _sendChannel == 5) return true;
        Tlv_toast::show("语音说话只能在场景频道或队伍频道使用！");
        return false;
    };
    // The channel is the one current when the clip goes, as the press only checked it.
    voice.send = [](const std::vector<uint8_t>& clip) {
        velmora_send_11_7(GlobalData::getMainRole()->roleId, _sendChannel, static_cast<int32_t>(clip.size()),
                          reinterpret_cast<const char*>(clip.data()));
    };
    // Needs the input box to exist already, and is the last member set up. A layout that fails
    // earlier leaves it null, which is why its users test it.
    recorder_ = std::make_unique<VoiceRecorder>(this, input_, std::move(voice));

    updateData();
    return true;
}

void ChatPanel::onEnter() {
    eng::Node::onEnter();
    eng::TouchListener* listener = eng::TouchListener::forwardingTo(this);
    // onTouchBegan turns down touches outside the message area, so swallowing affects only the tap
    // that opens the window.
    listener->setSwallowTouches(true);
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(listener, this);
    listener_ = listener;
}

void ChatPanel::onExit() {
    // Leaving mid-recording drops the clip and gives the box and the playback back.
    if (recorder_) recorder_->abandon();
    eng::Node::onExit();
    // The listener is dropped with the stay on stage; onEnter makes a new one if the strip comes
    // back.
    if (listener_) eng::Director::getInstance()->getEventDispatcher()->removeListener(listener_.get());
    listener_.reset();
}

void ChatPanel::refresh() {
    if (!_chatPanels) return;
    for (ChatPanel* p : *_chatPanels) p->updateData();
}

void ChatPanel::show(bool visible) {
    if (!_chatPanels) return;
    for (ChatPanel* p : *_chatPanels) {
        // The text is taken in whether the strips are being shown or hidden, so the boxes are up
        // to date before they appear.
        p->updateInputField();
        p->setVisible(visible);
    }
}

void ChatPanel::updateInputField() {
    // The box tells its listener of the clearing first, which empties the shared text:
    // hand it a copy.
    std::string text = _textvalue;
    if (input_) input_->setRichText(text);
}

void ChatPanel::updateData() {
    VELMORA_FREE(shown_);
    shownLen_ = 0;
    // Always reads the combined view, whatever channel the strips send on.
    shown_ = velmora_readAllMessageByType(kAllChannels, kShownLines, &shownLen_);
    if (!shown_) shownLen_ = 0;
    if (!view_) return;
    view_->setText(shown_ ? shown_ : "", shownLen_);
    view_->scrollToEnd();
}

void ChatPanel::onRichTextChanged(QNRichEdit*, const char* text, unsigned) { _textvalue = text ? text : ""; }

bool ChatPanel::onTouchBegan(eng::Touch* touch) {
    // A strip that is hidden, itself or through a parent, must not open a window.
    if (!isVisibleInTree() || !isRunning()) return false;
    eng::Vec2 p = convertToNodeSpace(touch->getLocation());
    // In the strip's own space the area runs from (75, 38) to (435, 90). A tap at (100, 60) opens
    // the window; one at (50, 60) does not.
    if (!eng::Rect(kViewX, kViewY, kViewW, kViewH).containsPoint(p)) return false;
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene) return false;
    ChatLayer* window = ChatLayer::create();
    if (!window) return false;
    scene->addChild(window, 0);
    // Hidden only once the window is on the scene, so a failed creation leaves the strip usable.
    // ChatLayer::onClickClose shows it again.
    setVisible(false);
    return true;
}

std::string ChatPanel::cutForSending(const std::string& text, size_t cap) {
    std::string out;
    out.reserve(std::min(text.size(), cap));
    for (size_t pos = 0; pos < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        // Control bytes, line breaks among them, are skipped and do not count towards the cap.
        if (c < 0x20) {
            ++pos;
            continue;
        }
        size_t n = emotionCodeAt(text, pos);
        if (n == 0) n = characterAt(text, pos);
        // Stops at the first unit that does not fit; nothing shorter behind it is pulled forward.
        // With cap 10, "你好#表12#" takes 3 + 3 bytes, and the code's 7 would make 13, so "你好" goes
        // out. With cap 13 all of it does.
        if (out.size() + n > cap) break;
        out.append(text, pos, n);
        pos += n;
    }
    return out;
}

int ChatPanel::sendChat(const std::string& text, int channel, bool fromWindow) {
    if (text.empty()) return -1;
    VelmoraRole* me = GlobalData::getMainRole();
    if (!me) return -1;
    BattleLayer* battle = nullptr;
    // Without a current scene, or with another kind of node under that tag, battle stays null and
    // the ordinary messages are used.
    if (GameScene::curGameScene)
        battle = dynamic_cast<BattleLayer*>(GameScene::curGameScene->getChildByTag(GameScene::kBattleLayerTag));

    // Only scene and team text changes its route in a battle; the other channels go on to the
    // switch below.
    if ((channel == 3 || channel == 5) && battle) {
        // The window and the strip have always sent different markers for the same channel
        // (0/1 and 3/5); the server may tell the two apart, so both are kept.
        int marker = channel == 3 ? (fromWindow ? 0 : 3) : (fromWindow ? 1 : 5);
        std::string cut = cutForSending(text, kLongCap);
        // Text made up of control bytes alone passes the first check but is empty after the cut,
        // so it is tested again.
        if (cut.empty()) return -1;
        return velmora_send_3_5(battle->battleId, static_cast<int8_t>(battle->mySlot), static_cast<int8_t>(marker),
                                static_cast<int16_t>(cut.size()), cut.c_str());
    }
    // Scene text gets 255 bytes, team text 127 and the rest 1024. In three-byte characters that is
    // 85, 42 and 341.
    size_t cap = channel == 3 ? kSceneCap : channel == 5 ? kTeamCap : kLongCap;
    std::string cut = cutForSending(text, cap);
    if (cut.empty()) return -1;
    int len = static_cast<int>(cut.size());
    switch (channel) {
    case 3: return velmora_send_11_1(me->mapId, me->roleId, len, cut.c_str());
    case 5: return velmora_send_11_5(me->roleId, len, cut.c_str());
    // These three share one message, so it carries the channel number; scene and team have
    // messages of their own.
    case 0:
    case 1:
    case 4: return velmora_send_11_2(channel, me->roleId, len, cut.c_str());
    default:
        eng::log("chat: channel %d is never sent", channel);
        return -1;
    }
}

void ChatPanel::onClickSend() {
    if (input_) sendChat(input_->getText(), _sendChannel, false);
}

void ChatPanel::openChannelMenu(eng::Node* parent, QNButton* button, int z, std::function<void(int)> chosen) {
    // Half the button's width to the left and half its height up from its position. A 50 by 34
    // button at (30, 19) gives (5, 36), and a menu 170 high with rows of 34, one for each of the
    // five entries.
    eng::Vec2 p = button->getPosition();
    eng::Size s = button->getContentSize();
    QNMenu* menu = QNMenu::create(eng::Vec2(static_cast<int>(p.x - s.width / 2), static_cast<int>(p.y + s.height / 2)),
                                  eng::Size(static_cast<int>(s.width), static_cast<int>(5 * s.height)),
                                  static_cast<int>(s.height));
    if (!menu) return;
    menu->setItemImg("gui/sbtn_blue.png", "gui/sbtn_blue.png");
    // The item's value is the entry, not the channel, so whoever receives the choice must pass it
    // through channelOfMenuEntry.
    for (int e = 0; e < 5; ++e) menu->addItem(channelCaption(channelOfMenuEntry(e)), e);
    menu->setCallback(std::move(chosen));
    parent->addChild(menu, z, kChannelMenuTag);
}

void ChatPanel::onClickInputChannel() {
    openChannelMenu(this, channelButton_, 2, [this](int e) { onChangeChannel(e); });
}

void ChatPanel::onChangeChannel(int entry) {
    int channel = channelOfMenuEntry(entry);
    if (channel >= 0) {
        // Takes effect for every strip's text and voice; the chat window keeps its own send
        // channel.
        _sendChannel = channel;
        channelButton_->setText(channelCaption(channel), FontStyle::BUTTON);
    }
    removeChildByTag(kChannelMenuTag, true);
}

void ChatPanel::onClickRecordSpeech(eng::Ref*, int event) {
    if (recorder_) recorder_->onEvent(event);
}

void ChatPanel::onRecording(eng::Ref*) {
    if (recorder_) recorder_->onRecording();
}

void ChatPanel::sendRecord() {
    if (recorder_) recorder_->sendRecord();
}

// Every state other than Idle counts as recording. A strip whose layout failed before the recorder
// was made answers false.
bool ChatPanel::isRecording() const { return recorder_ && recorder_->getState() != VoiceRecorder::State::Idle; }

int ChatPanel::getCountdown() const { return recorder_ ? recorder_->getCountdown() : 0; }
