/*
 * Builds a private chat window for one contact and runs its sending. create() goes through init()
 * to layout(), which loads the conversation from the message queue and wires the buttons and the
 * voice recorder. A typed line or a finished clip goes to the server and is then put into the
 * local queue by addMyChatHistory(); updateData() reads the queue again, so the view shows the
 * queue's text and not a copy of its own. shown_ holds the text last read and is freed before
 * updateData() replaces it.
 */
#include "Scene/MsgLayer.h"

#include <cstring>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_msgqueue.h"
#include "Scene/ChatPanel.h"
#include "Scene/VoiceRecorder.h"
#include "Tlv/TlvPlayerLinks.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Sprite.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"
#include "gui/QNRichEdit.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/RichText.h"

MsgLayer* MsgLayer::_msgLayer = nullptr;

// The first live window becomes the instance; a second one built meanwhile leaves the pointer
// alone, and the destructor clears it only for the window it points to.
MsgLayer::MsgLayer() {
    if (!_msgLayer) _msgLayer = this;
}

MsgLayer::~MsgLayer() {
    // recorder_ is still null when layout() stopped early, since it is created there last.
    if (recorder_) recorder_->abandon();
    if (_msgLayer == this) _msgLayer = nullptr;
    VELMORA_FREE(shown_);
}

MsgLayer* MsgLayer::create(int contactRoleId, int contactValue, const char* name) {
    auto* layer = new MsgLayer;  // autoreleased by its base
    if (!layer->init(contactRoleId, contactValue, name)) return nullptr;
    return layer;
}

// The fields are set before layout(), which picks sizes and pictures by them. A null name becomes
// the empty string, so later checks need only empty().
bool MsgLayer::init(int contactRoleId, int contactValue, const char* name) {
    if (!CommonModalLayer::init()) return false;
    contactRoleId_ = contactRoleId;
    contactValue_ = contactValue;
    name_ = name ? name : "";
    return layout();
}

bool MsgLayer::layout() {
    const eng::Vec2 c = VisibleRect::center();
    // The conversation box starts 100 below the centre, so a height of 200 ends 100 above it, with
    // the head centred at 135 over it; without a head the box grows to 180 above.
    const float h = contactValue_ > 0 ? 200 : 280;
    frame_ = ChatPanel::addNineSlice(this, "gui/frame_2.png", 320, 380, 0.5f, 0.5f, c.x, c.y, 100);
    if (!name_.empty()) {
        if (eng::Sprite* banner = eng::Sprite::create("gui/bg_info5.png")) {
            banner->setPosition(c.x - 30, c.y + 120);
            addChild(banner, 101);
            banner_ = banner;
        }
        if (QNLableTTF* label = QNLableTTF::create(name_, "FZHei-B01S", 20)) {
            label->setPosition(c.x - 30, c.y + 120);
            addChild(label, 103);
        }
    }
    if (contactValue_ > 0) {
        // Every contact shows the same head.
        if (eng::Sprite* head = eng::Sprite::create(kHeadPicture)) {
            head->setScale(0.4f);
            head->setPosition(c.x - 110, c.y + 135);
            addChild(head, 102);
            head_ = head;
        }
    }
    viewBackground_ = ChatPanel::addNineSlice(this, "gui/bg_edit2.png", 300, h, 0, 0, c.x - 150, c.y - 100, 101);

    shown_ = velmora_readAllMessageByRoleId(contactRoleId_, &shownLen_);
    if (!shown_) shownLen_ = 0;
    view_ = QNRichTextScrollView::create(shown_ ? shown_ : "", shownLen_, eng::Size(296, h - 4));
    if (!view_) return false;
    // The contact wrote these lines: their links may only replay voice, walk or open a
    // private window.
    view_->getRichText()->setLinkRunner(Tlv_runPlayerLink);
    view_->setPosition(c.x - 150, c.y - 100);
    addChild(view_, 103);

    ChatPanel::addNineSlice(this, "gui/bg_edit.png", 300, 40, 0.5f, 0, c.x, c.y - 142, 101);
    input_ = QNRichEdit::create(eng::Size(205, 30));
    if (!input_) return false;
    input_->setPosition(c.x - 130, c.y - 137);
    addChild(input_, 103);

    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(0, 0);
    addChild(menu, kButtonZ);
    closeButton_ = QNButton::create("gui/btn_close.png", [this](eng::Ref*) { onClickClose(); });
    // No click callback is given here: holding to talk needs the button's separate events, which
    // setCallback() below passes on to the recorder.
    recordButton_ = QNButton::createWithScale9("gui/sbtn_blue.png", kRecordCaption, FontStyle::BUTTON,
                                               eng::Size(100, 35), nullptr);
    sendButton_ = QNButton::createWithScale9("gui/sbtn_yellow.png", "发送", FontStyle::BUTTON, eng::Size(76, 35),
                                             [this](eng::Ref*) { onClickSend(); });
    if (!closeButton_ || !recordButton_ || !sendButton_) return false;
    closeButton_->setPosition(c.x + 140, c.y + 170);
    recordButton_->setPosition(c.x - 70, c.y - 160);
    recordButton_->setCallback([this](QNButton* b, int event) { onClickRecordSpeech(b, event); });
    sendButton_->setPosition(c.x + 90, c.y - 160);
    menu->addChild(closeButton_);
    menu->addChild(recordButton_);
    menu->addChild(sendButton_);

    VoiceRecorder::Config voice;
    voice.file = "receiveRecord";
    voice.pauseBeforeStart = false;
    voice.finishDelay = 0;
    voice.labelAnchor = eng::Vec2(0.5f, 0);
    voice.labelPosition = eng::Vec2(c.x, c.y - 127);
    voice.nodeZ = kRecordingZ;
    // The clip goes out first; a fixed text marker then stands for it in the conversation, whose
    // queue entries are text.
    voice.send = [this](const std::vector<uint8_t>& clip) {
        VelmoraRole* me = GlobalData::getMainRole();
        velmora_send_10_23(contactRoleId_, me->roleId, static_cast<int32_t>(clip.size()),
                           reinterpret_cast<const char*>(clip.data()));
        addMyChatHistory(kVoiceEcho, static_cast<int>(std::strlen(kVoiceEcho)));
    };
    voice.showRecording = [this](bool recording) {
        recordButton_->setText(recording ? kRecordingCaption : kRecordCaption, FontStyle::BUTTON);
    };
    // The callbacks in the config capture this window, which owns the recorder, so the recorder
    // must not be handed to anything that outlives the window.
    recorder_ = std::make_unique<VoiceRecorder>(this, input_, std::move(voice));
    return true;
}

void MsgLayer::updateData() {
    VELMORA_FREE(shown_);
    shownLen_ = 0;
    shown_ = velmora_readAllMessageByRoleId(contactRoleId_, &shownLen_);
    if (!shown_) shownLen_ = 0;
    if (view_) view_->setText(shown_ ? shown_ : "", shownLen_);
}

void MsgLayer::addMyChatHistory(const char* text, int length) {
    VelmoraRole* me = GlobalData::getMainRole();
    if (!me || !text || length <= 0) return;
    const int nameLen = me->getRoleName() ? me->getRoleNamelen() : 0;
    // The 2 are the colon and the newline: a 3-byte name and a 5-byte text give 3 + 5 + 2 = 10.
    // The buffer is two bytes longer and zeroed, so the line also ends in a null.
    const int len = nameLen + length + 2;
    // The queue entry keeps its length in a signed 16-bit field, so a sum above 32767 would be
    // mangled by the cast below.
    if (nameLen < 0 || len > INT16_MAX) {
        eng::log("MsgLayer: an own line of %d bytes does not fit the queue, not kept", length);
        return;
    }
    auto* m = static_cast<Velmora_MessageStruct*>(VELMORA_MALLOC(sizeof(Velmora_MessageStruct)));
    auto* line = static_cast<char*>(VELMORA_MALLOC(len + 2));
    if (!m || !line) {
        VELMORA_FREE(m);
        VELMORA_FREE(line);
        return;
    }
    std::memset(m, 0, sizeof *m);
    std::memset(line, 0, static_cast<size_t>(len) + 2);
    if (nameLen > 0) std::memcpy(line, me->getRoleName(), static_cast<size_t>(nameLen));
    line[nameLen] = ':';
    std::memcpy(line + nameLen + 1, text, static_cast<size_t>(length));
    line[nameLen + 1 + length] = '\n';
    // The contact's id goes in as the sender although the player wrote the line, because the
    // conversation is fetched by that id.
    m->senderId = contactRoleId_;
    m->len = static_cast<int16_t>(len);
    m->text = line;
    m->read = true;
    // The queue owns it from here, shown or refused.
    velmora_addMessage(m);
    updateData();
}

void MsgLayer::onClickSend() {
    VelmoraRole* me = GlobalData::getMainRole();
    if (!input_ || !me) return;
    // The text is cut once and the same bytes are sent and echoed, so the local line matches what
    // went out. Nothing left after the cut means nothing is sent.
    std::string text = ChatPanel::cutForSending(input_->getText(), kTextCap);
    if (text.empty()) return;
    velmora_send_10_4(contactRoleId_, static_cast<int>(text.size()), text.c_str(), me->roleId);
    addMyChatHistory(text.c_str(), static_cast<int>(text.size()));
}

void MsgLayer::onClickRecordSpeech(eng::Ref*, int event) { recorder_->onEvent(event); }

void MsgLayer::onRecording(eng::Ref*) { recorder_->onRecording(); }

bool MsgLayer::isRecording() const { return recorder_->getState() != VoiceRecorder::State::Idle; }

int MsgLayer::getCountdown() const { return recorder_->getCountdown(); }

void MsgLayer::onClickClose() {
    // Removal can drop the last outside reference to the window while its close button's callback
    // is still running; this reference holds it until the method returns.
    eng::RefPtr<MsgLayer> self(this);
    removeFromParentAndCleanup(true);
}

void MsgLayer::onExit() {
    // Leaving mid-recording drops the clip and gives the box and the playback back.
    recorder_->abandon();
    CommonModalLayer::onExit();
}

void MsgLayer::editBoxEditingDidBegin(eng::EditBox* box) { eng::log("editBox %p DidBegin !", static_cast<void*>(box)); }
void MsgLayer::editBoxEditingDidEnd(eng::EditBox* box) { eng::log("editBox %p DidEnd !", static_cast<void*>(box)); }
void MsgLayer::editBoxTextChanged(eng::EditBox* box, const std::string& text) {
    eng::log("editBox %p TextChanged, text: %s ", static_cast<void*>(box), text.c_str());
}
void MsgLayer::editBoxReturn(eng::EditBox* box) { eng::log("editBox %p was returned !", static_cast<void*>(box)); }
