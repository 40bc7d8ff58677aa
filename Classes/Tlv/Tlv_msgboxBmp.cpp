/*
 * Shows at most one strip on the running scene and feeds it item values. show rewrites a strip
 * that is on stage through updatedata; otherwise it builds one with parsedata and then layout, in
 * that order, since layout reads the parsed fields. A touch queues an action, and that action runs
 * a copy of the touch script while holding the strip. sInstance is a plain pointer without
 * ownership, taken in the constructor and given up on exit or destruction.
 */
#include "Tlv/Tlv_msgboxBmp.h"

#include "Tlv/TlvScriptCopy.h"
#include "Tlv/TlvValueReader.h"
#include "Tlv/TlvWindowParts.h"
#include "Util/ResourceName.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/CallFunc.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Scale9Sprite.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "gui/RichText.h"

Tlv_msgboxBmp* Tlv_msgboxBmp::sInstance = nullptr;

namespace {
constexpr const char* kKind = "dialogue strip";
}

Tlv_msgboxBmp::Tlv_msgboxBmp() {
    // Takes the place only when it is free, which is why show clears a leftover pointer before it
    // builds a strip.
    if (!sInstance) sInstance = this;
}

Tlv_msgboxBmp::~Tlv_msgboxBmp() {
    freedata();
    if (sInstance == this) sInstance = nullptr;
}

void Tlv_msgboxBmp::onExit() {
    // The buffers stay until the destructor; only the place as current strip is given up here.
    CommonModalLayer::onExit();
    // Off the stage it is no longer the strip on screen: the next item opens a new one.
    if (sInstance == this) sInstance = nullptr;
}

void Tlv_msgboxBmp::show(const char* value, int len) {
    if (!eng::Director::getInstance()->getRunningScene()) return;
    if (sInstance && sInstance->isRunning()) {
        sInstance->updatedata(value, len);
        return;
    }
    if (sInstance) sInstance = nullptr;  // built but never on stage: not the one on screen
    auto* strip = new Tlv_msgboxBmp();  // autoreleased by its base
    if (!strip->initWithColor(eng::Color4B(0, 0, 0, 0))) return;
    strip->parsedata(value, len);
    strip->layout();
}

void Tlv_msgboxBmp::closeMsgBox() {
    if (sInstance) sInstance->close();
}

void Tlv_msgboxBmp::close() { removeFromParentAndCleanup(true); }

// Overwrites the pointers without freeing what they held, so a strip that already has data must go
// through freedata first.
void Tlv_msgboxBmp::parsedata(const char* value, int len) {
    headNameLen = textLen = 0;
    touchScriptLen = secondScriptLen = 0;
    TlvValueReader r = TLV_VALUE_READER(value, len);
    int n = 0;
    headName = r.str16(&n);
    headNameLen = static_cast<uint16_t>(n);
    secondString = r.str16();
    thirdString = r.str16();
    // Read all the same, because the text behind it can only be reached by stepping over it.
    velmora_freeEx(r.str16(), VELMORA_SRC, __LINE__);  // a fourth string, not kept
    text = r.str16(&n);
    textLen = static_cast<uint16_t>(n);
    touchScript = r.str32(&touchScriptLen);
    secondScript = r.str32(&secondScriptLen);
    r.reportShort(kKind);
}

void Tlv_msgboxBmp::freedata() {
    using TlvWindowParts::replace;
    for (char** f : {&secondString, &touchScript, &thirdString, &secondScript, &text, &headName}) replace(*f, nullptr);
    headNameLen = textLen = 0;
    touchScriptLen = secondScriptLen = 0;
}

void Tlv_msgboxBmp::addHead() {
    // A strip without a head is valid; the text keeps its place.
    if (headNameLen == 0 || !headName) return;
    auto path = ResourceName::path("rolehead/%s.png", headName);
    if (!path) {
        eng::log("%s: head picture name refused", kKind);
        return;
    }
    eng::Sprite* head = eng::Sprite::create(*path);
    if (!head) return;
    head->setAnchorPoint(eng::Vec2(0.5f, 0));
    // Centred in the 250 units that layout keeps free to the left of the text.
    head->setPosition(static_cast<float>(VisibleRect::getVisibleX() + 125), static_cast<float>(VisibleRect::getVisibleY()));
    addChild(head, 1, kHeadTag);
}

void Tlv_msgboxBmp::layout() {
    const int vw = VisibleRect::getVisibleWidth();
    const float vx = static_cast<float>(VisibleRect::getVisibleX()), vy = static_cast<float>(VisibleRect::getVisibleY());
    if (eng::Scale9Sprite* band = eng::Scale9Sprite::create("gui/frame_8.png")) {
        band->setContentSize(eng::Size(static_cast<float>(vw), kBandHeight));
        band->setAnchorPoint(eng::Vec2(0, 0));
        band->setPosition(VisibleRect::leftBottom());
        band->setOpacity(200);
        addChild(band);
    }
    addHead();
    if (textLen > 0) {
        richText = RichText::create(text, textLen);
        // On a visible width of 960 the text gets 710. Its vertical middle lies at 60, half the
        // band's height.
        richText->setWidth(vw - 250);
        richText->setAnchorPoint(eng::Vec2(0, 0.5f));
        richText->setPosition(vx + 250, vy + 60);
        addChild(richText, 2);
    }
    eng::Director::getInstance()->getRunningScene()->addChild(this, 0, CommonModalLayer::createNewCommonWinId());
}

void Tlv_msgboxBmp::updatedata(const char* value, int len) {
    freedata();
    parsedata(value, len);
    if (richText && text && textLen > 0) richText->setText(text, textLen);
    // Removed even when the new item names no head, so the former speaker does not stay beside the
    // new text. It must come before addHead, which uses the same tag.
    removeChildByTag(kHeadTag);
    addHead();
}

bool Tlv_msgboxBmp::commonTouchBegan(eng::Touch*) {
    runAction(eng::CallFunc::create([this] { touchCallback(); }));
    return true;
}

void Tlv_msgboxBmp::touchCallback() {
    // The script may update the strip (which frees its data) or close it.
    TlvScriptCopy script(touchScript, touchScriptLen);
    // If the script closes the strip, this reference keeps the object alive until run returns.
    eng::RefPtr<Tlv_msgboxBmp> hold(this);
    script.run();
}
