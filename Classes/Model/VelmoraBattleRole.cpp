/*
 * Runs one fighter on the battle screen: it turns taps into a call to the battle layer, shows the
 * selection, and keeps status effects and HP and MP bars in step with the numbers it is given. The
 * arrow and bars are children found again by tag, and effects are children found by name. Status
 * changes are worked out against curMotions, the word applied last. The touch box, the arrow and
 * the bars are measured from the body node, so they do nothing until there is one.
 */
#include "Model/VelmoraBattleRole.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "Scene/BattleLayer.h"
#include "Util/AnimationRole.h"
#include "Util/AnimationUtilManager.h"
#include "Util/ResourceName.h"
#include "Util/VisibleRect.h"
#include "eng/ActionInstant.h"
#include "eng/AudioEngine.h"
#include "eng/CallFunc.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Log.h"
#include "eng/MoveBy.h"
#include "eng/RepeatForever.h"
#include "eng/Sequence.h"
#include "eng/RefString.h"
#include "eng/Sprite.h"
#include "eng/Touch.h"
#include "gui/QNHealthBar.h"

namespace {
// Ties one status bit to its looping effect. The z is the child order handed to playEffect, so -1
// puts the attack effect behind children at 0.
struct Loop {
    int32_t bit;
    const char* effect;  // null: the dead bit, which plays die and stand
    int z;
};
// In the order the flags are applied.
constexpr Loop kLoops[] = {{8, nullptr, 0},
                           {1, "l_sealLoop", 0},
                           {2, "l_faintLoop", 0},
                           {4, "l_freezeLoop", 0},
                           {16, "f_addBloodLoop", 0},
                           {32, "f_addAttackLoop", -1},
                           {64, "f_addDefendLoop", 0}};
} // namespace

VelmoraBattleRole::VelmoraBattleRole(int) {}

VelmoraBattleRole::~VelmoraBattleRole() {
    // The three lists belong to this fighter; each is freed with the count stored beside it.
    for (int i = 0; i < 3; ++i) velmora_freePkSkills(skillCount_[i], skills_[i]);
    // Effect nodes point at names they do not own; clear them before the children go.
    for (eng::Node* c : getChildren()) c->setUserData(nullptr);
}

void VelmoraBattleRole::onEnter() {
    VelmoraRole::onEnter();
    eng::TouchListener* listener = eng::TouchListener::forwardingTo(this);
    // Swallowing applies to touches that onTouchBegan accepts; one outside the fighter's box goes
    // on to other listeners.
    listener->setSwallowTouches(true);
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(listener, this);
}

void VelmoraBattleRole::setSkills(int list, int8_t count, Velmora_PkSkillInfo* skills) {
    // A bad index returns before anything is taken over, so the list remains the caller's to free.
    if (list < 0 || list > 2) return;
    // The old list goes first, so skills must not be the list already held here.
    velmora_freePkSkills(skillCount_[list], skills_[list]);
    // A null list always has count 0, and a negative count becomes 0, so readers can loop up to
    // the count without a further test.
    skillCount_[list] = skills ? std::max<int8_t>(count, 0) : 0;
    skills_[list] = skills;
}

int8_t VelmoraBattleRole::getSkillCount(int list) const { return list >= 0 && list <= 2 ? skillCount_[list] : 0; }

const Velmora_PkSkillInfo* VelmoraBattleRole::getSkills(int list) const {
    return list >= 0 && list <= 2 ? skills_[list] : nullptr;
}

// ---- touches ------------------------------------------------------------------------------

bool VelmoraBattleRole::onTouchBegan(eng::Touch* touch) {
    const eng::Vec2 p = touch->getLocation();
    touchBeganPoint = p;
    AnimationRole* body = getBodyNode();
    if (!body) return false;
    const float w = body->getWidth(), h = body->getHeight();
    const eng::Vec2 pos = getPosition();
    eng::log("%f,%f; %f,%f,%f,%f", p.x, p.y, pos.x, pos.y, w, h);
    // The position is the middle of the feet, and each limit can only shrink the box. With the
    // default limits, a body 100 wide and 200 high at (300, 100) takes touches from x 250 to 350
    // and from y 100 to 220, the height being cut to 120.
    const float left = pos.x - std::min(w / 2, static_cast<float>(touchMaxLeft));
    const float right = pos.x + std::min(w / 2, static_cast<float>(touchMaxRight));
    const float top = pos.y + std::min(h, static_cast<float>(touchMaxHeight));
    return left <= p.x && p.x <= right && pos.y <= p.y && p.y <= top;
}

void VelmoraBattleRole::onTouchEnded(eng::Touch* touch) {
    const eng::Vec2 e = touch->getLocation();
    // The casts drop the fraction and each axis is tested alone, so a drift of 50.9 still counts
    // as 50 and is a tap, as is one of 50 on both axes.
    const int dx = static_cast<int>(e.x - touchBeganPoint.x);
    const int dy = static_cast<int>(e.y - touchBeganPoint.y);
    if (std::abs(dx) > kTapSlack || std::abs(dy) > kTapSlack) {
        touchBeganPoint = eng::Vec2(-1, -1);
        return;
    }
    // The layer learns only the server slot, not which node was tapped. With no owner set the tap
    // is dropped.
    if (ownerLayer) ownerLayer->roleClickedCB(pkPos);
}

// ---- select arrow -------------------------------------------------------------------------

void VelmoraBattleRole::addSelectTag() {
    AnimationRole* body = getBodyNode();
    // A second call would add a second arrow. Without a body the mark is not set either, so a
    // later call can still succeed.
    if (selected_ || !body) return;
    selected_ = true;
    if (eng::Sprite* arrow = eng::Sprite::createWithSpriteFrameName("arrow.png")) {
        arrow->setAnchorPoint(eng::Vec2(0.5f, 0));
        // The space above the fighter's cell that still fits the whole arrow. With the visible top
        // at 640, gridY 500 and an arrow 60 high, room is 80, so above a body 200 high the arrow
        // rests at 80 and its tip just touches the top edge before the bounce.
        const float room = VisibleRect::top().y - static_cast<float>(gridY) - arrow->getContentSize().height;
        arrow->setPosition(0, std::min(body->getHeight(), room));
        // The two moves cancel out, so the arrow returns to its resting place every half second
        // and does not drift.
        arrow->runAction(eng::RepeatForever::create(
            eng::Sequence::create({eng::MoveBy::create(0.25f, eng::Vec2(0, 30)), eng::MoveBy::create(0.25f, eng::Vec2(0, -30))})));
        addChild(arrow, 0, kArrowTag);
    } else {
        eng::log("addSelectTag: no frame arrow.png");
    }
    body->setColor(eng::Color3B(200, 200, 200));
}

void VelmoraBattleRole::delSelectTag() {
    // Runs in full even when nothing is selected: a missing arrow is skipped and the body is set
    // back to white, which removes the grey tint.
    selected_ = false;
    if (eng::Node* arrow = getChildByTag(kArrowTag)) arrow->removeFromParent();
    if (AnimationRole* body = getBodyNode()) body->setColor(eng::Color3B(255, 255, 255));
}

bool VelmoraBattleRole::isSelected() const { return selected_; }

// ---- status flags and effects -------------------------------------------------------------

void VelmoraBattleRole::updateMotions(int32_t flags) {
    // Only bits that differ from the last word act, so sending the same flags again does not
    // restart an effect. Going from 1 to 10 (8 + 2) plays die, stops l_sealLoop and starts
    // l_faintLoop, in that table order.
    for (const Loop& l : kLoops) {
        const bool was = (curMotions & l.bit) != 0, now = (flags & l.bit) != 0;
        if (was == now) continue;
        if (!l.effect) {
            if (now) die(nullptr);
            else stand();
        } else if (now) {
            playEffect(l.effect, true, false, l.z, false, nullptr);
        } else {
            stopEffect(l.effect, nullptr);
        }
    }
    // Stored after the loop, which needs the old word to see what changed.
    curMotions = flags;
}

void VelmoraBattleRole::playEffect(const char* name, bool loop, bool sound, int z, bool flipX,
                                   eng::ActionInstant* callback) {
    std::string_view n = name ? name : "";
    std::optional<std::string> png = ResourceName::path(AnimationUtilManager::kTextureFormat, n);
    std::optional<std::string> plist = ResourceName::path(AnimationUtilManager::kFrameListFormat, n);
    std::optional<std::string> xml = ResourceName::path(AnimationUtilManager::kDescriptionFormat, n);
    std::optional<std::string> mp3 = ResourceName::path("music/%s.mp3", n);
    // All four paths must be accepted before anything is loaded, the music path included even when
    // no sound is wanted.
    if (!png || !plist || !xml || !mp3) {
        eng::log("playEffect: effect name refused (%zu bytes)", n.size());
        return;
    }
    AnimationUtilManager::sharedAnimationUtilManager()->addAnimationFileInfo(*png, *plist, *xml);
    AnimationRole* effect = AnimationRole::create(std::string(n));
    if (!effect) return;
    // The name lives as long as the node: it is kept in a string the node's user object owns.
    auto* keep = eng::RefString::create(std::string(n));
    effect->setUserObject(keep);
    effect->setUserData(const_cast<char*>(keep->getString().c_str()));
    addChild(effect, z);
    if (loop) {
        // A looping effect has no end, so the callback is not used here.
        effect->play("show", 1, nullptr, flipX);
    } else {
        // The end runs on the effect, a child of this fighter: it cannot outlive it.
        eng::RefPtr<eng::ActionInstant> then(callback);
        // The caller's name may no longer exist when the effect ends, so the closure carries its
        // own copy.
        std::string copy(n);
        effect->play("show", 0, eng::CallFunc::create([this, then, copy] { stopEffect(copy.c_str(), then.get()); }),
                     flipX);
    }
    if (sound) eng::AudioEngine::getInstance()->playEffect(*mp3, false, 1.0f, 0.0f, 1.0f);
}

void VelmoraBattleRole::stopEffect(const char* name, eng::ActionInstant* callback) {
    AnimationRole::removeNamedEffect(this, name);
    // Run on the fighter rather than on the effect, which has just been taken away.
    if (callback) runAction(callback);
}

// ---- HP and MP ----------------------------------------------------------------------------

int VelmoraBattleRole::percentOf(int32_t v, int32_t max) {
    if (v == 0) return 0;
    // The product is taken in 64 bits, as 30,000,000 * 100 would overflow 32. The clamp keeps a
    // sliver visible: 1 of 1000 divides to 0 but shows 1, while 1500 of 1000 gives 150 and shows
    // 100.
    const int64_t p = static_cast<int64_t>(v) * 100 / std::max<int64_t>(max, 1);
    return static_cast<int>(std::clamp<int64_t>(p, 1, 100));
}

void VelmoraBattleRole::updateBar(int tag, int32_t v, int32_t max, const char* bg, const char* fill, int tallY,
                                  int offset) {
    const int percent = percentOf(v, max);
    if (auto* bar = dynamic_cast<QNHealthBar*>(getChildByTag(tag))) {
        // An existing bar changes only its fill; the frames and offsets matter just at the first
        // call, so the bar stays where the body's height then put it.
        bar->setPercent(percent);
        return;
    }
    eng::Sprite* back = eng::Sprite::createWithSpriteFrameName(bg);
    eng::Sprite* front = eng::Sprite::createWithSpriteFrameName(fill);
    // No bar is added here, so the next update tries to make it again.
    if (!back || !front) {
        eng::log("battle bar frames %s/%s missing", bg, fill);
        return;
    }
    QNHealthBar* bar = QNHealthBar::nodeWithSprite(back, front, percent);
    // Not checked for null: both callers return early when there is no body.
    const float h = getBodyNode()->getHeight();
    bar->setAnchorPoint(eng::Vec2(0.5f, 0));
    // Bodies over 150 high get a fixed height, others one measured from their top. A body of 200
    // has HP at 150 and MP at 144; a body of 120 has them at 120 and 114, so MP sits 6 below HP
    // either way.
    bar->setPosition(-27, h > 150 ? static_cast<float>(tallY) : h - static_cast<float>(offset));
    addChild(bar, 0, tag);
}

void VelmoraBattleRole::updateCurPkBlood(int32_t v) {
    // Returns before storing, so getCurPkBlood keeps its earlier value when there is no body to
    // show it on.
    if (!getBodyNode()) {
        eng::log("updateCurPkBlood actions is null");
        return;
    }
    curPkBlood = v;
    // values[1] serves as the HP maximum and must be up to date before this call, as the
    // percentage is not worked out again until the next one.
    updateBar(kHpBarTag, v, values[1], "xt_hd.png", "xt_h.png", 150, 0);
}

void VelmoraBattleRole::updateCurPkSprit(int32_t v) {
    if (!getBodyNode()) {
        eng::log("updateCurPkSprit actions is null");
        return;
    }
    curPkSprit = v;
    // The MP maximum is values[3].
    updateBar(kMpBarTag, v, values[3], "xt_ld.png", "xt_l.png", 144, 6);
}
