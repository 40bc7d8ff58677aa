#pragma once
// The chat strip: the last lines of all channels under a status display or a battle, an
// input box, a send-channel button, a send button and a press-and-hold speaker button. A
// tap on its message area opens the chat window. Every strip and the window share one
// pending input text; the strips share one send channel.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "eng/EventDispatcher.h"
#include "eng/Node.h"
#include "eng/Ref.h"
#include "gui/QNRichEditDelegate.h"

namespace eng {
class Touch;
class Menu;
}
class QNButton;
class QNRichEdit;
class QNRichTextScrollView;
class VoiceRecorder;

class ChatPanel : public eng::Node, public QNRichEditDelegate {
public:
    static constexpr int kShownLines = 2;
    static constexpr int kAllChannels = 6;
    static constexpr int kChannelMenuTag = 100;
    static constexpr float kWidth = 600, kHeight = 100;
    static constexpr float kViewX = 75, kViewY = 38, kViewW = 360, kViewH = 52;

    // The pending input shared by every strip and the chat window.
    static std::string _textvalue;
    // The send channel of all strips together (scene at first).
    static int _sendChannel;
    // The live strips; made with the first strip and never freed.
    static std::vector<ChatPanel*>* _chatPanels;

    // A new strip (autoreleased, not yet added anywhere) showing the latest lines.
    static ChatPanel* create();
    ~ChatPanel() override;

    // Every strip that exists reads its lines again; nothing when there is none.
    static void refresh();
    // Every strip takes the shared text into its box and is shown or hidden.
    static void show(bool visible);
    // Reads the last kShownLines lines of all channels in place of those shown.
    void updateData();
    void updateInputField();

    // The caption of a channel ("世界" for 0 ...), empty for none.
    static const char* channelCaption(int channel);
    // The channel that a send-channel menu entry (0-4) picks, or -1.
    static int channelOfMenuEntry(int entry);
    // The text as it may go out on that wire: bytes below 0x20 dropped, then cut at a
    // character boundary to the byte cap of the message it goes in, never inside an
    // emotion code (a code that does not fit is dropped whole).
    static std::string cutForSending(const std::string& text, size_t cap);
    // The one way a chat text goes out: scene and team by their own messages (both 0x1209
    // in a battle), the other channels by 0x1A03. fromWindow picks the battle channel
    // markers. 0 when a frame was handed over; -1 for an empty text, no main role or a
    // channel that is never sent.
    static int sendChat(const std::string& text, int channel, bool fromWindow);
    // The send-channel menu under a send-channel button, as a child of parent with tag
    // kChannelMenuTag; chosen gets the entry.
    static void openChannelMenu(eng::Node* parent, QNButton* button, int z, std::function<void(int)> chosen);
    // A nine-slice picture of that size, anchor and position added to parent; null (and a
    // log line from the engine) when the picture is missing.
    static eng::Node* addNineSlice(eng::Node* parent, const char* image, float w, float h, float ax, float ay,
                                   float x, float y, int z = 0);

    void onRichTextChanged(QNRichEdit* edit, const char* text, unsigned len) override;

    virtual bool onTouchBegan(eng::Touch* touch);
    virtual void onTouchMoved(eng::Touch* touch) {}
    virtual void onTouchEnded(eng::Touch* touch) {}
    virtual void onTouchCancelled(eng::Touch* touch) {}

    void onClickSend();
    void onClickInputChannel();
    void onChangeChannel(int entry);
    // The speaker button, held: records a voice message for the shared channel (scene or
    // team only), sent a moment after the release.
    void onClickRecordSpeech(eng::Ref* sender, int event);
    void onRecording(eng::Ref* sender);
    void sendRecord();
    bool isRecording() const;
    int getCountdown() const;

    void onEnter() override;
    void onExit() override;

    const char* getShownText() const { return shown_; }
    int getShownLength() const { return shownLen_; }
    QNRichTextScrollView* getMessageView() const { return view_; }
    QNRichEdit* getInputBox() const { return input_; }
    QNButton* getChannelButton() const { return channelButton_; }
    QNButton* getSendButton() const { return sendButton_; }
    QNButton* getSpeakerButton() const { return speakerButton_; }
    eng::Menu* getButtonMenu() const { return menu_; }

private:
    ChatPanel();
    bool layout();

    char* shown_ = nullptr;  // tracked, from the chat history
    int shownLen_ = 0;
    QNRichTextScrollView* view_ = nullptr;  // children; the node tree holds them
    QNRichEdit* input_ = nullptr;
    QNButton* channelButton_ = nullptr;
    QNButton* sendButton_ = nullptr;
    QNButton* speakerButton_ = nullptr;
    eng::Menu* menu_ = nullptr;
    eng::RefPtr<eng::TouchListener> listener_;  // of the current stay on stage
    std::unique_ptr<VoiceRecorder> recorder_;
};
