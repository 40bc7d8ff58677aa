#pragma once
// The private-message window: the conversation with one contact as the message queue holds
// it (the player's own lines included), a text input with a send button, and a
// press-and-hold button that records and sends a voice message.
#include <memory>
#include <string>

#include "Common/CommonModalLayer.h"
#include "eng/EditBoxDelegate.h"

class QNButton;
class QNRichEdit;
class QNRichTextScrollView;
class VoiceRecorder;

class MsgLayer : public CommonModalLayer, public eng::EditBoxDelegate {
public:
    static constexpr int kButtonZ = 104;
    static constexpr int kRecordingZ = 106;
    // A private line goes out in a signed 16-bit length, with room for the echo's name.
    static constexpr size_t kTextCap = 1024;
    static constexpr const char* kVoiceEcho = "（语音）";
    static constexpr const char* kHeadPicture = "rolehead/contact.png";
    static constexpr const char* kRecordCaption = "按住说话";
    static constexpr const char* kRecordingCaption = "正在录音";

    static MsgLayer* _msgLayer;

    // The open private-message window, or null.
    static MsgLayer* getInstance() { return _msgLayer; }
    // A new window (autoreleased, not yet added anywhere) for the contact. A contact value
    // above 0 shows the head picture over a smaller conversation; a null or empty name
    // gives no name banner. The caller keeps the name.
    static MsgLayer* create(int contactRoleId, int contactValue, const char* name);
    ~MsgLayer() override;

    using CommonModalLayer::init;
    virtual bool init(int contactRoleId, int contactValue, const char* name);

    // Reads the conversation again from the message queue (which marks it read) and shows
    // it from the top.
    void updateData();
    // Queues the player's own text as a read line of this conversation ("name:text\n").
    void addMyChatHistory(const char* text, int length);

    void onClickSend();
    void onClickRecordSpeech(eng::Ref* sender, int event);
    void onRecording(eng::Ref* sender);
    void onClickClose();
    void onClickStore() {}
    void onClickBag() {}

    // Nothing calls these (the window has no engine edit box); they only log.
    void editBoxEditingDidBegin(eng::EditBox* box) override;
    void editBoxEditingDidEnd(eng::EditBox* box) override;
    void editBoxTextChanged(eng::EditBox* box, const std::string& text) override;
    void editBoxReturn(eng::EditBox* box) override;

    void onExit() override;

    int getContactRoleId() const { return contactRoleId_; }
    int getLayoutFlag() const { return contactValue_; }
    bool hasNameBanner() const { return !name_.empty(); }
    const std::string& getName() const { return name_; }
    const char* getShownText() const { return shown_; }
    int getShownLength() const { return shownLen_; }
    bool isRecording() const;
    int getCountdown() const;
    QNRichTextScrollView* getConversation() const { return view_; }
    eng::Node* getConversationBackground() const { return viewBackground_; }
    eng::Node* getFrame() const { return frame_; }
    eng::Node* getHead() const { return head_; }
    eng::Node* getNameBanner() const { return banner_; }
    QNRichEdit* getInputBox() const { return input_; }
    QNButton* getSendButton() const { return sendButton_; }
    QNButton* getRecordButton() const { return recordButton_; }
    QNButton* getCloseButton() const { return closeButton_; }

private:
    MsgLayer();
    bool layout();

    int contactRoleId_ = 0;
    int contactValue_ = 0;
    std::string name_;
    char* shown_ = nullptr;  // tracked, from the message queue
    int shownLen_ = 0;
    QNRichTextScrollView* view_ = nullptr;  // children; the node tree holds them
    eng::Node* viewBackground_ = nullptr;
    eng::Node* frame_ = nullptr;
    eng::Node* head_ = nullptr;
    eng::Node* banner_ = nullptr;
    QNRichEdit* input_ = nullptr;
    QNButton* sendButton_ = nullptr;
    QNButton* recordButton_ = nullptr;
    QNButton* closeButton_ = nullptr;
    std::unique_ptr<VoiceRecorder> recorder_;
};
