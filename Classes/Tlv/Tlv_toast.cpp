/*
 * Puts one short text at a time into the running scene and takes it off again. show() drops the
 * toast before it, builds the new one and schedules closeToastSchedule() on it. Both ways out,
 * replacement and timeout, share curToast, and whichever clears that pointer also gives back the
 * extra reference behind it.
 */
#include "Tlv/Tlv_toast.h"

#include <cstdlib>
#include <string>

#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Scale9Sprite.h"
#include "eng/Scene.h"
#include "gui/FontStyle.h"
#include "gui/RichText.h"

namespace {
Tlv_toast* curToast = nullptr;  // holds an extra reference
constexpr const char* kCloseKey = "Tlv_toast.close";

void dropCurrent() {
    // The pointer is cleared first and the extra reference released last, so the toast outlives
    // its own removal.
    if (Tlv_toast* t = curToast) {
        curToast = nullptr;
        t->unscheduleAllCallbacks();
        t->removeFromParentAndCleanup(true);
        t->release();
    }
}
} // namespace

Tlv_toast* Tlv_toast::current() { return curToast; }

void Tlv_toast::show(const char* text) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    // Tested before dropCurrent(), so a refused call leaves the present toast alone.
    if (!text || !scene) return;
    dropCurrent();
    auto* toast = new Tlv_toast();
    toast->init();
    toast->autorelease();

    std::string plain(text);
    for (char& c : plain)
        if (static_cast<unsigned char>(c) >= 0x01 && static_cast<unsigned char>(c) <= 0x1F) c = ' ';

    // With a visible width of 960 the strip is 560 wide and the text 480, which leaves 40 on
    // either side.
    float w = static_cast<float>(VisibleRect::getVisibleWidth() / 2 + 80);
    float yTop = VisibleRect::top().y - 40;
    int markupLen = 0;
    char* markup = RichText::wrapFontStyle(plain.data(), static_cast<int>(plain.size()),
                                           FontStyle(24, FontStyle::FONT_HEI, eng::Color3B(255, 255, 0)), &markupLen);
    RichText* rich = markup ? RichText::create(markup, markupLen) : nullptr;
    std::free(markup);
    float richHeight = 0;
    if (rich) {
        rich->setWidth(VisibleRect::getVisibleWidth() / 2);
        rich->setAnchorPoint(eng::Vec2(0.5f, 0));
        rich->setPosition(w / 2, 4);
        richHeight = rich->getContentSize().height;
    }
    eng::Node* bg = eng::Scale9Sprite::create("gui/bg_info3.png");
    if (!bg) bg = eng::Node::create();
    // The text sits 4 above the lower edge, so the extra 8 gives the same margin on top.
    bg->setContentSize(eng::Size(w, richHeight + 8));
    bg->setAnchorPoint(eng::Vec2(0.5f, 1));
    bg->setPosition(VisibleRect::center().x, yTop);
    bg->setOpacity(100);
    if (rich) bg->addChild(rich, 1);
    toast->addChild(bg, 1, 1);
    scene->addChild(toast, 0);
    toast->scheduleOnce([toast](float dt) { toast->closeToastSchedule(dt); }, kCloseKey, kSeconds);
    curToast = toast;
    toast->retain();
}

void Tlv_toast::closeToastSchedule(float) {
    // Keeps the object alive until the method ends, though both the parent's and curToast's
    // references may go below.
    eng::RefPtr<Tlv_toast> hold(this);
    unscheduleAllCallbacks();
    removeFromParentAndCleanup(true);
    // A toast already replaced had its extra reference released by dropCurrent(), so it must not
    // release again.
    if (curToast == this) {
        curToast = nullptr;
        release();
    }
}
