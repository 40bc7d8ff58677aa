/*
 * Shows a single modal wait box and packs its timeout as a TLV item. The show() overloads fill in
 * defaults and end in the one that closes the old box, creates a new one and hands it to init(),
 * which builds the content, starts the timer and joins the scene. g_waitMsgbox points to the box
 * on screen without owning it, so closing, leaving the stage and destruction each clear it.
 */
#include "Tlv/Tlv_waitMsgbox.h"

#include <algorithm>

#include "Util/VisibleRect.h"
#include "eng/Director.h"
#include "gui/QNLableTTF.h"
#include "eng/RepeatForever.h"
#include "eng/RotateBy.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"

Tlv_waitMsgbox* Tlv_waitMsgbox::g_waitMsgbox = nullptr;

namespace {
constexpr const char* kTimeoutKey = "Tlv_waitMsgbox.timeout";
constexpr const char* kFont = "FZHei-B01S";
constexpr float kFontSize = 20;
} // namespace

Tlv_waitMsgbox::Tlv_waitMsgbox() {
}

Tlv_waitMsgbox::~Tlv_waitMsgbox() {
    // The comparison keeps an old box from clearing the pointer to its successor.
    if (g_waitMsgbox == this) g_waitMsgbox = nullptr;
}

char* Tlv_waitMsgbox::getTlvData() {
    // Big-endian u16, i32 and two single bytes make the 8 bytes of getTlvDatalen(). The clamp fits
    // the timeout into its byte: 300 is packed as 255.
    return TLV_PACK_ITEM(getTlvDatalen(), ">HiBB", 16, 2, std::clamp(timeout, 0, 255), 0);
}

void Tlv_waitMsgbox::onExit() {
    CommonModalLayer::onExit();
    if (g_waitMsgbox == this) g_waitMsgbox = nullptr;
}

void Tlv_waitMsgbox::show() { show(kDefaultSeconds); }
void Tlv_waitMsgbox::show(int seconds) { show(kDefaultText, seconds); }

void Tlv_waitMsgbox::show(const char* text, int seconds) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene) return;
    closeWaitMsgBox();
    auto* box = new Tlv_waitMsgbox();  // autoreleased by its base
    box->initWithColor(eng::Color4B(0, 0, 0, 0));
    box->init(text ? text : "", std::max(seconds, 0));
}

void Tlv_waitMsgbox::init(const char* text, int seconds) {
    timeout = seconds;
    eng::Vec2 c = VisibleRect::center();
    float pictureHeight = 0;
    if (eng::Sprite* picture = eng::Sprite::create("gui/waitting.png")) {
        picture->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        picture->setPosition(c);
        picture->runAction(eng::RepeatForever::create(eng::RotateBy::create(3.0f, 360)));
        addChild(picture, -1);
        pictureHeight = picture->getContentSize().height;
    }
    auto* label = QNLableTTF::create(text, kFont, kFontSize);
    label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    // With a centre y of 320 and a picture 80 high, the label is centred at 250; without a
    // picture, at 290.
    label->setPosition(c.x, c.y - pictureHeight / 2 - 30);
    addChild(label);
    // The delay is read here once, so a later setTimeout() does not move this timer.
    schedule([this](float) { removeFromParentAndCleanup(true); }, kTimeoutKey, static_cast<float>(timeout));
    eng::Director::getInstance()->getRunningScene()->addChild(this, 0, CommonModalLayer::createNewCommonWinId());
    g_waitMsgbox = this;
}

void Tlv_waitMsgbox::closeWaitMsgBox() {
    if (Tlv_waitMsgbox* box = g_waitMsgbox) {
        g_waitMsgbox = nullptr;
        box->removeFromParentAndCleanup(true);
    }
}
