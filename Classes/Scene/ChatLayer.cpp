/*
 * Lays out the chat window and keeps two channels apart: the one whose lines are shown, chosen by
 * the tabs, and the one the input goes out on, chosen from a menu. Typed text flows through the
 * box's listener into the text shared with the strips, and sending goes through
 * ChatPanel::sendChat. The history buffer belongs to the window and is freed before each new read
 * and on destruction. Closing the window brings the strips back, and they then take over the
 * pending text.
 */
#include "Scene/ChatLayer.h"

#include "Net/velmora_chat.h"
#include "Scene/ChatPanel.h"
#include "Scene/EmotionLayer.h"
#include "Util/VisibleRect.h"
#include "Tlv/TlvPlayerLinks.h"
#include "Util/velmora_mem.h"
#include "eng/Menu.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/QNRichEdit.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/RichText.h"

ChatLayer* ChatLayer::_chatLayer = nullptr;

namespace {
constexpr const char* kTab = "gui/tabhead2.png";
constexpr const char* kTabLit = "gui/tabhead2_hili.png";
} // namespace

ChatLayer::ChatLayer() {
    // The first window to exist takes the slot. A second one does not displace it, and the
    // destructor clears the slot only for the window that holds it.
    if (!_chatLayer) _chatLayer = this;
}

ChatLayer::~ChatLayer() {
    if (_chatLayer == this) _chatLayer = nullptr;
    VELMORA_FREE(shown_);
}

ChatLayer* ChatLayer::create() {
    auto* layer = new ChatLayer;  // autoreleased by its base
    if (!layer->init() || !layer->layout()) return nullptr;
    return layer;
}

bool ChatLayer::layout() {
    eng::Rect vis = VisibleRect::getVisibleRect();
    // The casts keep the frame on whole coordinates, and the extra 40 lowers it by 20 from the
    // middle. A visible area of 960 by 640 at (0, 0) gives x0 = (960 - 700) / 2 = 130 and y0 =
    // (640 - 430 - 40) / 2 = 85.
    float x0 = static_cast<int>((vis.minX() + vis.size.width - kFrameW) / 2);
    float y0 = static_cast<int>((vis.minY() + vis.size.height - kFrameH - 40) / 2);
    origin_ = eng::Vec2(x0, y0);
    eng::Vec2 c = VisibleRect::center();

    ChatPanel::addNineSlice(this, "gui/frame_1.png", kFrameW, kFrameH, 0, 0, x0, y0, -1);
    ChatPanel::addNineSlice(this, "gui/frame_2.png", 676, 336, 0, 0, x0 + 15, y0 + 58, -1);

    shown_ = velmora_readAllMessageByType(channel_, kShownLines, &shownLen_);
    if (!shown_) shownLen_ = 0;
    view_ = QNRichTextScrollView::create(shown_ ? shown_ : "", shownLen_, eng::Size(650, 312));
    if (!view_) return false;
    // Lines are written by players: their links may only replay voice, walk or open a
    // private window.
    view_->getRichText()->setLinkRunner(Tlv_runPlayerLink);
    view_->setPosition(x0 + 27, y0 + 70);
    addChild(view_);

    ChatPanel::addNineSlice(this, "gui/bg_edit.png", 595, 39, 0, 0, x0 + 12, y0 + 9);
    input_ = QNRichEdit::create(eng::Size(304, 30));
    if (!input_) return false;
    input_->setPosition(x0 + 70, y0 + 15);
    input_->setRichtextDelegate(this);
    std::string text = ChatPanel::_textvalue;  // the box's clearing reaches the listener first
    input_->setRichText(text);
    addChild(input_);

    menu_ = eng::Menu::create();
    menu_->setPosition(0, 0);
    addChild(menu_, 1);
    // A button that could not be made is skipped, so a missing picture costs one button and not
    // the window. Only the channel and send buttons are required, by the return value below. The
    // default tag -1 stays clear of the tabs' tags 0 to 6.
    auto place = [this](QNButton* b, float x, float y, int tag = -1) {
        if (!b) return;
        b->setPosition(x, y);
        menu_->addChild(b, 0, tag);
    };
    place(QNButton::create("gui/btn_close.png", [this](eng::Ref*) { onClickClose(); }), c.x + 330, c.y + 175);
    channelButton_ = QNButton::createWithScale9("gui/sbtn_blue.png", ChatPanel::channelCaption(sendChannel_),
                                                FontStyle::BUTTON, eng::Size(48, 30),
                                                [this](eng::Ref*) { onClickInputChannel(); });
    place(channelButton_, x0 + 40, y0 + 28);
    place(QNButton::create("gui/btn_location.png", "", [this](eng::Ref*) { onClickPosition(); }), x0 + 547, y0 + 28);
    place(QNButton::create("gui/btn_emotion.png", "", [this](eng::Ref*) { onClickEmotion(); }), x0 + 585, y0 + 28);
    sendButton_ = QNButton::createWithScale9("gui/sbtn_yellow.png", "发送", FontStyle::BUTTON, eng::Size(80, 40),
                                             [this](eng::Ref*) { onClickSend(); });
    place(sendButton_, x0 + 650, y0 + 28);
    // Each tab's tag is its channel, which onClickChannel reads back. Tab 0 is channel 6 at x0 +
    // 80 and starts lit; tab 6 is channel 4 at x0 + 620.
    for (int k = 0; k < 7; ++k) {
        int tag = kTabChannels[k];
        QNButton* tab = QNButton::create(tag == channel_ ? kTabLit : kTab, ChatPanel::channelCaption(tag),
                                         FontStyle::BUTTON, [this](eng::Ref* s) { onClickChannel(s); });
        place(tab, x0 + 80 + 90 * k, y0 + 408, tag);
    }
    return channelButton_ && sendButton_;
}

void ChatLayer::updateData() {
    // The old buffer goes before the pointer is overwritten, or it would leak. With no history the
    // view gets an empty string and length 0.
    VELMORA_FREE(shown_);
    shownLen_ = 0;
    shown_ = velmora_readAllMessageByType(channel_, kShownLines, &shownLen_);
    if (!shown_) shownLen_ = 0;
    if (!view_) return;
    view_->setText(shown_ ? shown_ : "", shownLen_);
    view_->scrollToEnd();
}

void ChatLayer::onRichTextChanged(QNRichEdit*, const char* text, unsigned) {
    ChatPanel::_textvalue = text ? text : "";
}

void ChatLayer::onClickClose() {
    // The window goes at once; keep it alive until this handler has returned.
    eng::RefPtr<ChatLayer> self(this);
    removeFromParentAndCleanup(true);
    // Opening the window hid the strip that was tapped; this shows the strips again with whatever
    // was left in the shared text.
    ChatPanel::show(true);
}

void ChatLayer::onClickSend() {
    if (input_) ChatPanel::sendChat(input_->getText(), sendChannel_, true);
}

void ChatLayer::onClickEmotion() {
    // The picker is asked to open one unit above the box; EmotionLayer moves it if it would leave
    // the visible area there.
    eng::Vec2 at(input_->getPositionX(), input_->getPositionY() + input_->getContentSize().height + 1);
    if (EmotionLayer* picker = EmotionLayer::create(at, input_)) addChild(picker, 0);
}

void ChatLayer::onClickPosition() { input_->insertText("#当前坐标#"); }

void ChatLayer::onClickChannel(eng::Ref* sender) {
    auto* tab = dynamic_cast<eng::Node*>(sender);
    if (!tab) return;
    // Changes only what is shown. The send channel stays, so a player can read one channel and
    // write on another.
    channel_ = tab->getTag();
    // Tags 0 to 6 cover all the tabs, whatever their order on screen. Each gets its picture anew,
    // which also unlights the previous tab.
    for (int tag = 0; tag <= 6; ++tag)
        if (auto* b = dynamic_cast<QNButton*>(menu_->getChildByTag(tag))) b->setImage(tag == channel_ ? kTabLit : kTab);
    updateData();
}

void ChatLayer::onClickInputChannel() {
    ChatPanel::openChannelMenu(this, channelButton_, 0, [this](int e) { onChangeChannel(e); });
}

void ChatLayer::onChangeChannel(int entry) {
    // Entry 2, for example, gives channel 4. An entry outside 0 to 4 gives -1: the channel and
    // caption stay, but the menu still closes.
    int channel = ChatPanel::channelOfMenuEntry(entry);
    if (channel >= 0) {
        sendChannel_ = channel;
        channelButton_->setText(ChatPanel::channelCaption(channel), FontStyle::BUTTON);
    }
    removeChildByTag(kChannelMenuTag, true);
}
