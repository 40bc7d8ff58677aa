#pragma once
// The chat window: seven filter tabs over the last lines of the channel shown (6: all of
// them), and the input to send one on the window's own send channel, with position and
// emotion buttons.
#include "Common/CommonModalLayer.h"
#include "gui/QNRichEditDelegate.h"

namespace eng {
class Menu;
}
class QNButton;
class QNRichEdit;
class QNRichTextScrollView;

class ChatLayer : public CommonModalLayer, public QNRichEditDelegate {
public:
    static constexpr int kShownLines = 20;
    static constexpr int kAllChannels = 6;
    static constexpr int kChannelMenuTag = 100;
    static constexpr float kFrameW = 700, kFrameH = 430;
    // The tabs' channels, left to right.
    static constexpr int kTabChannels[7] = {6, 2, 3, 5, 0, 1, 4};

    static ChatLayer* _chatLayer;

    // The open chat window, or null.
    static ChatLayer* getInstance() { return _chatLayer; }
    // A new window (autoreleased, not yet added anywhere) showing all channels.
    static ChatLayer* create();
    ~ChatLayer() override;

    // Reads the last kShownLines lines of the channel shown in place of those shown, and
    // shows the last of them.
    void updateData();

    void onRichTextChanged(QNRichEdit* edit, const char* text, unsigned len) override;

    void onClickClose();
    void onClickSend();
    void onClickEmotion();
    void onClickPosition();
    void onClickChannel(eng::Ref* sender);
    void onChangeChannel(int entry);
    void onClickInputChannel();

    // Where the frame's lower-left corner lies.
    eng::Vec2 getOrigin() const { return origin_; }
    int getChannel() const { return channel_; }
    int getSendChannel() const { return sendChannel_; }
    const char* getShownText() const { return shown_; }
    int getShownLength() const { return shownLen_; }
    QNRichTextScrollView* getMessageView() const { return view_; }
    QNRichEdit* getInputBox() const { return input_; }
    QNButton* getChannelButton() const { return channelButton_; }
    QNButton* getSendButton() const { return sendButton_; }
    eng::Menu* getButtonMenu() const { return menu_; }

private:
    ChatLayer();
    bool layout();

    int channel_ = kAllChannels;
    int sendChannel_ = 3;  // the window's own, apart from the strips'
    char* shown_ = nullptr;  // tracked, from the chat history
    int shownLen_ = 0;
    eng::Vec2 origin_;
    QNRichTextScrollView* view_ = nullptr;  // children; the node tree holds them
    QNRichEdit* input_ = nullptr;
    QNButton* channelButton_ = nullptr;
    QNButton* sendButton_ = nullptr;
    eng::Menu* menu_ = nullptr;
};
