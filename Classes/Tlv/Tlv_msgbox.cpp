/*
 * Turns an item-6 value into a modal panel, and packs a builder's fields into such an item. Both
 * show functions end in layout, which reads the value into buffers the box owns, builds the
 * children and adds the box to the running scene. A press removes the box first and then passes a
 * copy of its script to start_svrctrl. curMsgbox names the shown box without owning it, so it has
 * to be cleared on each way the box can go. The network notices fill a builder and let its run
 * open the box.
 */
#include "Tlv/Tlv_msgbox.h"

#include <cstring>

#include "Net/NetNotice.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_exitGame.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/ScaleTo.h"
#include "eng/Scene.h"
#include "eng/Sequence.h"
#include "gui/QNButton.h"
#include "gui/QNRichTextScrollView.h"

Tlv_msgbox* Tlv_msgbox::curMsgbox = nullptr;

namespace {

constexpr const char* kFrame = "gui/frame_9.png";
constexpr const char* kButton = "gui/nbtn_blue.png";

// Null counts as 0 bytes, so an unset field is packed as an empty string.
int textBytes(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

// One string or script field of an item-6 value; a count whose bytes are missing ends
// the reading, and what was read so far stands.
struct ValueReader {
    const char* v;
    int left;
    bool ok = true;

    // A u16-counted string (copied, zero-terminated) or an s32-counted script (copied).
    char* take(bool wide, int& n) {
        // Cleared before any check, so that a null result comes with length 0.
        n = 0;
        if (!ok) return nullptr;
        int head = wide ? 4 : 2;
        int32_t count = 0;
        uint16_t count16 = 0;
        int r = wide ? VELMORA_UNPACK(v, left, ">i", &count) : VELMORA_UNPACK(v, left, ">H", &count16);
        if (!wide) count = count16;
        // With 10 bytes left, a u16 count of 9 is refused, since only 8 bytes follow it. The head
        // is subtracted from left rather than added to count, because count + 4 could overflow for
        // a large s32.
        if (r < 0 || count < 0 || count > left - head) {
            ok = false;
            return nullptr;
        }
        const char* bytes = v + head;
        v += head + count;
        left -= head + count;
        // An empty field also gives null but leaves ok set, so the fields after it are still read.
        if (count == 0) return nullptr;
        auto* copy = static_cast<char*>(VELMORA_MALLOC(count + 2));
        // The cursor has already moved past the field, so a failed allocation loses this field
        // alone.
        if (!copy) return nullptr;
        std::memcpy(copy, bytes, static_cast<size_t>(count));
        n = count;
        return copy;
    }
};

void showExitBox(const char* text) {
    auto* box = new Tlv_msgbox();  // a builder; autoreleased by its base
    // The setters take ownership and later free what they got, so the constants must be copied
    // first.
    box->setOkCaption(getStringCopy(NetNotice::kExitCaption));
    box->setText(getStringCopy(text));
    auto* exitAction = new Tlv_exitGame();  // autoreleased
    box->setOkScript(exitAction->getTlvData(), exitAction->getTlvDatalen());
    box->run();
}

} // namespace

Tlv_msgbox::Tlv_msgbox() = default;

Tlv_msgbox::~Tlv_msgbox() {
    freeFields();
    // A builder can be destroyed while the box it opened is still on screen; the comparison keeps
    // it from clearing a pointer that names the other box.
    if (curMsgbox == this) curMsgbox = nullptr;
}

// Runs from onExit and again from the destructor; setting the pointers to null keeps the second
// run from freeing a buffer twice.
void Tlv_msgbox::freeFields() {
    VELMORA_FREE(okCaption);
    VELMORA_FREE(okScript);
    VELMORA_FREE(cancelCaption);
    VELMORA_FREE(cancelScript);
    VELMORA_FREE(text);
    okCaption = okScript = cancelCaption = cancelScript = text = nullptr;
    okScriptLen = cancelScriptLen = 0;
    textLen = 0;
}

// The fields go as soon as the box leaves the stage, even if someone still holds a reference to
// it. Whoever needs a script after the removal must copy it before.
void Tlv_msgbox::onExit() {
    CommonModalLayer::onExit();
    freeFields();
    if (curMsgbox == this) curMsgbox = nullptr;
}

void Tlv_msgbox::setOkCaption(char* c) { VELMORA_FREE(okCaption); okCaption = c; }
void Tlv_msgbox::setCancelCaption(char* c) { VELMORA_FREE(cancelCaption); cancelCaption = c; }

void Tlv_msgbox::setText(char* t) {
    VELMORA_FREE(text);
    text = t;
    int n = textBytes(t);
    // Without the limit a text of 65536 bytes would wrap to length 0. getTlvDatalen measures the
    // string again, so it still refuses such a text.
    textLen = static_cast<uint16_t>(n > kMaxTextBytes ? kMaxTextBytes : n);
}

void Tlv_msgbox::setOkScript(char* s, int len) {
    VELMORA_FREE(okScript);
    okScript = s;
    // A null script or a negative length counts as 0, which keeps the sum in getTlvDatalen right.
    okScriptLen = s && len > 0 ? len : 0;
}

void Tlv_msgbox::setCancelScript(char* s, int len) {
    VELMORA_FREE(cancelScript);
    cancelScript = s;
    cancelScriptLen = s && len > 0 ? len : 0;
}

int Tlv_msgbox::getTlvDatalen() {
    int ok = textBytes(okCaption), cancel = textBytes(cancelCaption), t = textBytes(text);
    if (ok > kMaxTextBytes || cancel > kMaxTextBytes || t > kMaxTextBytes) return -1;
    // The fixed 22 bytes are the tag (2), the length (4), four u16 counts (8) and two s32 counts
    // (8). A 6-byte caption and a 5-byte text without scripts give 33.
    long total = 22L + ok + cancel + t + okScriptLen + cancelScriptLen;
    return total > 0x7FFFFFFF ? -1 : static_cast<int>(total);
}

char* Tlv_msgbox::getTlvData() {
    int total = getTlvDatalen();
    if (total < 0) {
        eng::log("Tlv_msgbox: a caption or the text is 64 KiB or longer, item refused");
        return nullptr;
    }
    // The length field leaves out the tag and itself: a total of 33 is written as 27. The lone 0
    // is the count of the third string, which layout reads and drops.
    return TLV_PACK_ITEM(total, ">HiHpHpHHpipip", static_cast<uint16_t>(SVRCTRL_TAG_MSGBOX), total - 6, textBytes(okCaption), okCaption,
                         textBytes(cancelCaption), cancelCaption, 0, textBytes(text), text, okScriptLen, okScript,
                         cancelScriptLen, cancelScript);
}

void Tlv_msgbox::show(const char* value, int len) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    // Tested before the old box is closed, so a call without a running scene changes nothing.
    if (!scene) return;
    closeMsgBox();
    auto* box = new Tlv_msgbox();  // autoreleased by its base
    box->initWithColor(eng::Color4B(0, 0, 0, 0));
    box->layout(value, len < 0 ? 0 : len);
    curMsgbox = box;
}

void Tlv_msgbox::show(const char* s) {
    if (!s || !*s) return;
    int n = textBytes(s);
    if (n > kMaxTextBytes) {
        // If bytes 65534 to 65536 hold one three-byte character, s[65535] is a continuation byte
        // and n steps back to 65534, the lead byte. The whole character is then left out.
        n = kMaxTextBytes;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;  // not inside a character
    }
    int captionLen = textBytes(kOkCaption);
    // The value alone, without the six bytes of tag and length; the sum must follow the pack
    // format below field by field.
    int len = 2 + captionLen + 2 + 2 + 2 + n + 4 + 4;
    auto* value = static_cast<char*>(VELMORA_MALLOC(len));
    if (!value) return;
    VELMORA_PACK(value, len, ">HpHHHpii", captionLen, kOkCaption, 0, 0, n, s, 0, 0);
    show(value, len);
    // layout copies each field it keeps, so the value can go at once.
    VELMORA_FREE(value);
}

void Tlv_msgbox::closeMsgBox() {
    if (Tlv_msgbox* box = curMsgbox) {
        // Cleared before the removal, which runs onExit and may destroy the box.
        curMsgbox = nullptr;
        box->removeFromParentAndCleanup(true);
    }
}

void Tlv_msgbox::installNetNotices() {
    NetNotice::setConnectionLostHandler([] { showExitBox(NetNotice::kConnectionLostText); });
    NetNotice::setServerRestartHandler([] { showExitBox(NetNotice::kServerRestartText); });
}

// Reads the fields in the order they are packed; a short value leaves the later ones null. The
// caller must have checked that a scene is running.
void Tlv_msgbox::layout(const char* value, int len) {
    ValueReader r{value, len};
    int n = 0;
    okCaption = r.take(false, n);
    cancelCaption = r.take(false, n);
    VELMORA_FREE(r.take(false, n));  // a third string, not used
    text = r.take(false, n);
    textLen = static_cast<uint16_t>(n);
    okScript = r.take(true, okScriptLen);
    cancelScript = r.take(true, cancelScriptLen);

    int vw = VisibleRect::getVisibleWidth(), vh = VisibleRect::getVisibleHeight();
    eng::Vec2 c = VisibleRect::center();
    // A third of the visible area around its centre. For 960 by 640 centred at (480, 320) the
    // origin is (320, 214) and the size 320 by 213, in whole numbers.
    frame = eng::Rect(c.x - static_cast<float>(vw / 6), c.y - static_cast<float>(vh / 6),
                      static_cast<float>(vw / 3), static_cast<float>(vh / 3));
    float xLeft = static_cast<float>(static_cast<int>(frame.origin.x + 10));
    float xRight = static_cast<float>(static_cast<int>(frame.origin.x + frame.size.width - 10));
    float xMiddle = static_cast<float>(static_cast<int>(frame.origin.x + frame.size.width / 2));
    float yButton = static_cast<float>(static_cast<int>(frame.origin.y + 10));

    if (eng::Scale9Sprite* bg = eng::Scale9Sprite::create(kFrame)) {
        bg->setContentSize(frame.size);
        bg->setAnchorPoint(eng::Vec2(0, 0));
        bg->setPosition(frame.origin);
        bg->setOpacity(200);
        addChild(bg);
    }

    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(0, 0);
    addChild(menu);
    // A single button stands in the middle whichever of the two it is; only a pair goes to the
    // sides.
    bool two = textBytes(okCaption) > 0 && textBytes(cancelCaption) > 0;
    auto addButton = [&](const char* caption, bool ok) {
        // Without a caption there is no button, so that side's script cannot be started.
        if (textBytes(caption) == 0) return;
        QNButton* button = QNButton::create(kButton, caption, [this, ok](eng::Ref*) { pressed(ok); });
        if (!button) return;
        if (!two) {
            button->setAnchorPoint(eng::Vec2(0.5f, 0));
            button->setPosition(xMiddle, yButton);
        } else if (ok) {
            button->setAnchorPoint(eng::Vec2(0, 0));
            button->setPosition(xLeft, yButton);
        } else {
            button->setAnchorPoint(eng::Vec2(1, 0));
            button->setPosition(xRight, yButton);
        }
        button->setName(ok ? "ok" : "cancel");
        menu->addChild(button);
    };
    addButton(okCaption, true);
    addButton(cancelCaption, false);

    if (textLen > 0) {
        // Starts 50 above the frame's bottom to clear the buttons and is 60 shorter than the
        // frame, which leaves 10 free at the top.
        auto* body = QNRichTextScrollView::create(text, textLen, eng::Size(frame.size.width - 20, frame.size.height - 60));
        body->setAnchorPoint(eng::Vec2(0, 0));
        body->setPosition(frame.origin.x + 10, frame.origin.y + 50);
        body->setName("text");
        addChild(body);
    }

    // The scene's reference keeps the autoreleased box alive from here on.
    eng::Director::getInstance()->getRunningScene()->addChild(this, 0, CommonModalLayer::createNewCommonWinId());
    setScale(0.2f);
    runAction(eng::Sequence::create({eng::ScaleTo::create(0.15f, 1.1f), eng::ScaleTo::create(0.15f, 1.0f)}));
}

void Tlv_msgbox::pressed(bool ok) {
    int len = ok ? okScriptLen : cancelScriptLen;
    const char* script = ok ? okScript : cancelScript;
    char* copy = nullptr;
    if (script && len > 0) {
        // Copied before the removal, because onExit frees the script.
        copy = static_cast<char*>(VELMORA_MALLOC(len));
        if (copy) std::memcpy(copy, script, static_cast<size_t>(len));
    }
    eng::RefPtr<Tlv_msgbox> hold(this);  // the fields go with the box; the copy stays
    removeFromParentAndCleanup(true);
    if (curMsgbox == this) curMsgbox = nullptr;
    // Started only after curMsgbox is cleared, so that a message box the script opens stays the
    // current one.
    if (copy) start_svrctrl(copy, len);
    VELMORA_FREE(copy);
}
