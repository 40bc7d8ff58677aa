/*
 * Builds the status display over the map and keeps it current: bars, name, coordinates, map name,
 * chat, buttons and the banner of rolling messages. addElements makes the lasting pieces; loop
 * refreshes texts and the envelope each second, and updateHeroAndPetInfo sets the bars from a new
 * record. Buttons described by the server live in the global g_rootnode, which is taken from a
 * former parent and adopted here. Two things decide whether those buttons are seen: how near the
 * main role is to the top or bottom edge of the map, and unfolded_, the state of the switch that
 * puts some of them away.
 */
#include "Scene/GameSceneUILayer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/GlobalData.h"
#include "Model/VelmoraMap.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_chat.h"
#include "Net/velmora_item.h"
#include "Net/velmora_msgqueue.h"
#include "Net/velmora_roleinfo.h"
#include "Net/velmora_shop.h"
#include "Scene/ChatPanel.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneGuideLayer.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/HintLayer.h"
#include "Scene/MinimapScene.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_Node.h"
#include "Util/AnimationRole.h"
#include "Util/AnimationUtilManager.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/AudioEngine.h"
#include "eng/CallFunc.h"
#include "eng/CallFuncN.h"
#include "eng/DelayTime.h"
#include "eng/Director.h"
#include "eng/FadeIn.h"
#include "eng/FadeOut.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/MoveBy.h"
#include "eng/MoveTo.h"
#include "eng/RepeatForever.h"
#include "eng/RotateTo.h"
#include "eng/Scale9Sprite.h"
#include "eng/ScaleTo.h"
#include "eng/Scene.h"
#include "eng/Sequence.h"
#include "eng/Spawn.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrameCache.h"
#include "gui/QNButton.h"
#include "gui/QNHealthBar.h"
#include "gui/QNLableTTF.h"
#include "gui/RichText.h"

namespace {

// The record's percents are signed bytes and may say anything up to 127.
int percentOf(int value) { return std::clamp(value, 0, 100); }

// Buttons in this id range obey the switch and the bottom edge; the rest of the tree follows the
// top edge.
bool folds(int id) { return id >= GameSceneUILayer::kFoldLow && id <= GameSceneUILayer::kFoldLast; }

// Every node of the status display's server-described tree, first level only.
template <class Fn>
void forEachRootChild(Fn fn) {
    if (!g_rootnode) return;
    // A script run from a node may change the list: walk a copy.
    Tlv_Node::NodeList children = g_rootnode->getTlvChildren();
    for (const auto& child : children)
        if (child) fn(child.get());
}

// A missing picture leaves an empty sprite in its place (the engine logged the name).
eng::Sprite* pictureOrEmpty(eng::Sprite* s) { return s ? s : eng::Sprite::create(); }
eng::Scale9Sprite* sliceOrEmpty(eng::Scale9Sprite* s) { return s ? s : eng::Scale9Sprite::create(); }

QNHealthBar* barOfFrame(const char* frame, int percent) {
    eng::Sprite* fill = eng::Sprite::createWithSpriteFrameName(frame);
    return QNHealthBar::nodeWithSprite(nullptr, fill, percent);
}

} // namespace

GameSceneUILayer::GameSceneUILayer() { VELMORA_ADD_CLASS_ADDR(this); }

GameSceneUILayer::~GameSceneUILayer() = default;

GameSceneUILayer* GameSceneUILayer::create() {
    auto* l = new GameSceneUILayer;  // autoreleased by its base
    l->init();
    return l;
}

const char* GameSceneUILayer::headFrameOf(const char* look) {
    static constexpr struct {
        const char* look;
        const char* frame;
    } kHeads[] = {{"xzn", "5000.png"}, {"xzv", "5001.png"}, {"mzn", "5002.png"},
                  {"mzv", "5003.png"}, {"rzn", "5004.png"}, {"rzv", "5005.png"}};
    // A null look, as before there is a main role, and an unknown one both fall through to the
    // default picture.
    if (look)
        for (const auto& h : kHeads)
            if (std::strcmp(look, h.look) == 0) return h.frame;
    return "5000.png";
}

bool GameSceneUILayer::init() {
    if (!CommonLayer::init()) return false;
    // Before the schedule, since loop uses the labels and the envelope unchecked.
    addElements();
    unfolded_ = true;
    // g_rootnode is global and may come from an earlier layer with buttons hidden; showing them
    // all matches unfolded_ set to true.
    forEachRootChild([](Tlv_Node* n) { n->setVisible(true); });
    schedule([this](float dt) { loop(dt); }, "loop", 1.0f);
    return true;
}

// Needs no main role: without one the head picture is the default and the name is passed as null
// with length 0. The z orders decide what covers what: hero and pet bars 1, info frame 2, top menu
// 4, server tree 5, bottom menu 6, texts 7, chat 8. The tags are how
// updateUIPositionAccordingRolePos finds the top pieces again.
void GameSceneUILayer::addElements() {
    using eng::Vec2;
    const float L = VisibleRect::left().x, R = VisibleRect::right().x;
    const float T = VisibleRect::top().y, B = VisibleRect::bottom().y;
    const Velmora_Protocal_1_7& info = GlobalData::getBasicInfo();
    VelmoraRole* me = GlobalData::getMainRole();

    topMenu_ = eng::Menu::create();
    topMenu_->setPosition(0, 0);
    topMenu_->setCascadeOpacityEnabled(true);
    addChild(topMenu_, 4, kTopMenuTag);

    auto* frames = eng::SpriteFrameCache::getInstance();
    for (const char* sheet : {"gameui/gamescene.plist", "gameui/shop.plist", "gameui/skill.plist",
                              "gameui/headicon.plist"})
        frames->addSpriteFramesWithFile(sheet);

    if (g_rootnode) {
        g_rootnode->layout();
        g_rootnode->setAnchorPoint(Vec2(0.5f, 0.5f));
        g_rootnode->setPosition(0, 0);
        // Keeps the tree alive between leaving the old parent and joining this one, when the
        // parent's reference may be the last.
        eng::RefPtr<Tlv_Node> hold(g_rootnode);
        if (g_rootnode->getParent()) g_rootnode->removeFromParentAndCleanup(false);
        addChild(g_rootnode, 5);
    }

    bottomMenu_ = eng::Menu::create();
    bottomMenu_->setPosition(0, 0);
    bottomMenu_->setCascadeOpacityEnabled(true);
    addChild(bottomMenu_, 6);

    envelopeButton_ = QNButton::create("gui/btn_email.png", [this](eng::Ref* s) { onClickNewmsg(s); });
    envelopeButton_->setPosition(L + 45, B + 150);
    envelopeButton_->setVisible(false);
    envelopeButton_->runAction(eng::RepeatForever::create(eng::Sequence::create(
        {eng::ScaleTo::create(0.25f, 0.9f), eng::ScaleTo::create(0.25f, 1.1f), eng::DelayTime::create(0.5f)})));
    bottomMenu_->addChild(envelopeButton_, 1);

    switchButton_ = QNButton::create("gui/btn_main_switch.png", [this](eng::Ref* s) { onClickSwitch(s); });
    switchButton_->setPosition(R - 45, B + 60);
    bottomMenu_->addChild(switchButton_, 1);

    QNButton* mapButton = QNButton::create("gui/bg_info4.png", [this](eng::Ref* s) { onClickMinimap(s); });
    mapButton->setPosition(R - 102, T - 25);
    mapButton->setNodeId(kMapNameId);
    topMenu_->addChild(mapButton, 0);

    eng::Sprite* frame = pictureOrEmpty(eng::Sprite::createWithSpriteFrameName("main_infoframe.png"));
    frame->setAnchorPoint(Vec2(0, 0));
    frame->setPosition(L, T - 120);
    addChild(frame, 2, kInfoFrameTag);

    QNButton* head = QNButton::create(headFrameOf(me ? me->lookType : nullptr),
                                      [this](eng::Ref* s) { onClickRoleInfo(s); });
    head->setPosition(L + 45, T - 34);
    head->setNodeId(kHeadId);
    topMenu_->addChild(head, 3);

    petHeadButton_ = QNButton::create("gameui/rolehead_2.png", [this](eng::Ref* s) { onClickPet(s); });
    petHeadButton_->setPosition(L + 98, T - 90);
    petHeadButton_->setNodeId(kPetHeadId);
    topMenu_->addChild(petHeadButton_, 3);

    heroHp_ = barOfFrame("main_roleblood.png", percentOf(info.heroBar[0]));
    heroHp_->setPosition(L + 83, T - 52);
    addChild(heroHp_, 1, kHeroHpTag);

    heroMp_ = barOfFrame("main_rolemagic.png", percentOf(info.heroBar[1]));
    heroMp_->setAnchorPoint(Vec2(0, 0));
    heroMp_->setPosition(L + 82, T - 69);
    addChild(heroMp_, 1, kHeroMpTag);

    eng::Sprite* expBg = pictureOrEmpty(eng::Sprite::create("gui/exp_bg.png"));
    expBg->setAnchorPoint(Vec2(0, 0));
    expBg->setPosition(L, B);
    addChild(expBg, 0, kExpBgTag);

    eng::Scale9Sprite* expFill = sliceOrEmpty(eng::Scale9Sprite::create("gui/exp_bar.png"));
    const int expHeight = static_cast<int>(expFill->getOriginalSize().height);
    exp_ = QNHealthBar::nodeWithSprite(nullptr, expFill, percentOf(info.heroBar[2]), 900, expHeight, "", 0);
    exp_->setAnchorPoint(Vec2(0, 0));
    exp_->setPosition(L + 25, B);
    addChild(exp_, 1, kExpBarTag);

    eng::Sprite* expTop = pictureOrEmpty(eng::Sprite::create("gui/exp_top.png"));
    expTop->setAnchorPoint(Vec2(0, 0));
    expTop->setPosition(L, B);
    addChild(expTop, 7, kExpTopTag);

    // The three pet bars start at 0 and wait for a record with petValue above 0 in
    // updateHeroAndPetInfo.
    petExp_ = barOfFrame("main_petexp.png", 0);
    petExp_->setAnchorPoint(Vec2(0, 0));
    petExp_->setPosition(L + 111, T - 82);
    addChild(petExp_, 1, kPetExpTag);

    petHp_ = barOfFrame("main_petblood.png", 0);
    petHp_->setAnchorPoint(Vec2(0, 0));
    petHp_->setPosition(L + 120, T - 93);
    addChild(petHp_, 1, kPetHpTag);

    petMp_ = barOfFrame("main_petmagic.png", 0);
    petMp_->setAnchorPoint(Vec2(0, 0));
    petMp_->setPosition(L + 120, T - 103);
    addChild(petMp_, 1, kPetMpTag);

    chatPanel_ = ChatPanel::create();
    chatPanel_->setAnchorPoint(Vec2(0, 0));
    chatPanel_->setPosition(L, B + 10);
    addChild(chatPanel_, 8);

    // Empty for now; loop fills in the coordinates once there is a main role, and the map name
    // below once there is a map.
    coordLabel_ = QNLableTTF::create("", "FZHei-B01S", 15);
    coordLabel_->setPosition(R - 110, T - 12);
    addChild(coordLabel_, 7, kCoordTag);

    mapNameLabel_ = QNLableTTF::create("", "FZHei-B01S", 18);
    mapNameLabel_->setPosition(R - 110, T - 35);
    addChild(mapNameLabel_, 7, kMapNameTag);

    name_ = RichText::create(me ? me->getRoleName() : nullptr, me ? me->getRoleNamelen() : 0);
    name_->setPosition(L + 135, T - 23);
    addChild(name_, 7, kNameTag);
}

void GameSceneUILayer::onEnter() {
    CommonLayer::onEnter();
    if (chatPanel_) chatPanel_->updateInputField();
    // onEnter runs again when GameScene::show puts the layer back after a battle, so the tag test
    // keeps a story under way from being doubled.
    if (GlobalData::isNewPlayerEnter() && !getChildByTag(kStoryTag)) {
        if (GameSceneGuideLayer* story = GameSceneGuideLayer::create()) addChild(story, 9, kStoryTag);
    }
}

GameSceneGuideLayer* GameSceneUILayer::getGuideLayer() const {
    return dynamic_cast<GameSceneGuideLayer*>(getChildByTag(kStoryTag));
}

void GameSceneUILayer::loop(float) {
    if (VelmoraRole* me = GlobalData::getMainRole()) {
        char text[32];
        std::snprintf(text, sizeof text, "%d,%d", me->getX(), me->getY());
        coordLabel_->setString(text);
    }
    if (GameScene::isSceneMapReady() && scene_ && scene_->getMapLayer()) {
        const char* mapName = scene_->getMapLayer()->getMapText();
        mapNameLabel_->setString(mapName ? mapName : "");
    }
    envelopeButton_->setVisible(velmora_getNewRequestCount() > 0);
    markBlink();
}

// A request stays in blinkId_ until a node with that id turns up, so loop tries again each second;
// -1 means none is waiting.
void GameSceneUILayer::markBlink() {
    if (blinkId_ == -1 || !g_rootnode) return;
    Tlv_Node* target = nullptr;
    forEachRootChild([&](Tlv_Node* n) {
        if (!target && n->getId() == blinkId_) target = n;
    });
    if (!target) return;
    target->removeChildByTag(HintLayer::kTag, true);
    if (HintLayer* hint = HintLayer::addTo(target)) hint->setTag(HintLayer::kTag);
    blinkId_ = -1;
}

// The camera stops at the map's edges, so near them the main role leaves the screen centre and
// walks towards the display. y counts down from the top: below kTopEdge the top pieces fade out,
// and beyond the map's height less kBottomEdge the bottom ones do.
void GameSceneUILayer::updateUIPositionAccordingRolePos(int x, int y) {
    (void)x;
    if (!scene_ || !scene_->getMapLayer() || !scene_->getMapLayer()->getMap()) return;
    const bool showTop = y >= kTopEdge;
    const bool showBottom = y <= scene_->getMapLayer()->getMap()->getPixelHeight() - kBottomEdge;
    setVisibleEffect(getChildByTag(kTopMenuTag), showTop);
    // The tags from kInfoFrameTag to kNameTag must stay one run of numbers; a value without a node
    // gives null, which setVisibleEffect ignores.
    for (int tag = kInfoFrameTag; tag <= kNameTag; ++tag) setVisibleEffect(getChildByTag(tag), showTop);
    // The envelope is left out: loop owns its visibility, and setVisibleEffect would stop its
    // pulse for good.
    setVisibleEffect(switchButton_, showBottom);
    setVisibleEffect(chatPanel_, showBottom);
    forEachRootChild([&](Tlv_Node* n) {
        if (!folds(n->getId())) {
            setVisibleEffect(n, showTop);
        } else if (unfolded_) {
            // Folded buttons stay put away behind the switch until it unfolds them.
            setVisibleEffect(n, showBottom);
        }
    });
}

// Does nothing when a node is to be shown and its flag is already true, so repeated calls do not
// restart a fade-in. Fading out leaves the flag true until setVisibleCb clears it at the end,
// because an invisible node would not be drawn while it fades.
void GameSceneUILayer::setVisibleEffect(eng::Node* node, bool visible) {
    if (!node || node->isVisible() == visible) return;
    node->stopAllActions();
    if (visible) {
        node->setVisible(true);
        node->runAction(eng::FadeIn::create(kFadeSeconds));
    } else {
        node->runAction(eng::Sequence::create(
            {eng::FadeOut::create(kFadeSeconds), eng::CallFuncN::create([this](eng::Node* n) { setVisibleCb(n); })}));
    }
}

void GameSceneUILayer::setVisibleCb(eng::Node* node) {
    if (node) node->setVisible(false);
}

void GameSceneUILayer::updateRollMsg() {
    // The message is ours once fetched; it is freed at the end, after its text has been used. With
    // none waiting, a banner on show stays.
    VelmoraRollMsgSt* msg = velmora_getRollMsg();
    if (!msg) return;
    // Cleanup stops the old banner's sequence, whose last step removes by tag and would otherwise
    // take the new banner away.
    removeChildByTag(kRollMsgTag, true);
    const int visW = VisibleRect::getVisibleWidth(), visH = VisibleRect::getVisibleHeight();
    // For a visible area of 960 x 540 starting at 0, the banner is 560 wide, the text 480, the
    // centre at y 432, and the rise of 208 ends at 640, 100 above the top.
    const int width = visW / 2 + 80;
    const int margin = 4;
    const float bannerY = static_cast<float>(VisibleRect::getVisibleY()) + visH * 0.8f;
    const float rise = VisibleRect::top().y - bannerY + 100;

    RichText* text = RichText::create(msg->text, msg->text ? msg->len : 0);
    // Written by other players: shown, never followed.
    text->setLinksAllowed(false);
    text->setWidth(visW / 2);
    text->setAnchorPoint(eng::Vec2(0.5f, 0));
    text->setPosition(static_cast<float>(width) / 2, margin);

    eng::Scale9Sprite* banner = sliceOrEmpty(eng::Scale9Sprite::create("gui/bg_info3.png"));
    // The height is read after setWidth, since the width decides the line breaks: text 40 high
    // makes a banner of 48.
    banner->setContentSize(eng::Size(static_cast<float>(width), static_cast<float>(text->getHeight() + 2 * margin)));
    banner->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    banner->setPosition(VisibleRect::center().x, bannerY);
    banner->setOpacity(100);
    banner->addChild(text, 1);
    addChild(banner, 0, kRollMsgTag);
    banner->setScale(1.5f);
    // 0.1 s to appear, 3 s still and 1 s rising: gone after 4.1 s unless a newer message replaces
    // it.
    banner->runAction(eng::Sequence::create(
        {eng::Spawn::create({eng::FadeIn::create(0.1f), eng::ScaleTo::create(0.1f, 1.0f)}), eng::DelayTime::create(3.0f),
         eng::MoveBy::create(1.0f, eng::Vec2(0, rise)), eng::CallFunc::create([this] { removeRollMsg(); })}));
    VELMORA_FREE(msg->text);
    VELMORA_FREE(msg);
}

void GameSceneUILayer::removeRollMsg() { removeChildByTag(kRollMsgTag, true); }

void GameSceneUILayer::updateHeroAndPetInfo(const Velmora_Protocal_1_7* info) {
    if (!info) return;
    // Stored first and read back, so the bars show the same record that addElements reads when it
    // builds a display.
    GlobalData::setBasicInfo(*info);
    const Velmora_Protocal_1_7& stored = GlobalData::getBasicInfo();
    heroHp_->setPercent(percentOf(stored.heroBar[0]));
    heroMp_->setPercent(percentOf(stored.heroBar[1]));
    exp_->setPercent(percentOf(stored.heroBar[2]));
    // Without a pet value above 0 the pet bars keep what they last showed.
    if (stored.petValue > 0) {
        petHp_->setPercent(percentOf(stored.petBar[0]));
        petMp_->setPercent(percentOf(stored.petBar[1]));
        petExp_->setPercent(percentOf(stored.petBar[2]));
    }
    // The hero bars are set for every record; what follows is for a level-up alone and needs a
    // main role to carry the effect.
    if (stored.levelUp != 1) return;
    VelmoraRole* me = GlobalData::getMainRole();
    if (!me) return;
    AnimationUtilManager::sharedAnimationUtilManager()->addAnimationFileInfo(
        "animation/e_uplevel.png", "animation/e_uplevel.plist", "animation/e_uplevel.xml");
    if (AnimationRole* effect = AnimationRole::create("e_uplevel")) {
        me->addChild(effect, 200);
        // The callback given to play is what removes the effect. If play fails it will not come,
        // so the effect is taken off at once.
        if (!effect->play("show", 0, eng::CallFuncN::create([this](eng::Node* n) { moveUpgradeEfcCb(n); })))
            effect->removeFromParent();
    } else {
        eng::log("GameSceneUILayer: no level-up animation");
    }
    if (eng::AudioEngine::getInstance()->playEffect("music/upgrade.mp3", false, 1.0f, 0.0f, 1.0f) == 0)
        eng::log("GameSceneUILayer: no level-up sound");
}

void GameSceneUILayer::moveUpgradeEfcCb(eng::Node* effect) {
    if (effect) effect->removeFromParent();
}

// Without a main role there is no id to send and the call does nothing; onClickPet and
// onClickStore keep the same rule.
void GameSceneUILayer::onClickRoleInfo(eng::Ref*) {
    if (VelmoraRole* me = GlobalData::getMainRole()) velmora_send_6_1(me->roleId, me->roleId, 4);
}

void GameSceneUILayer::onClickPet(eng::Ref*) {
    if (VelmoraRole* me = GlobalData::getMainRole()) velmora_send_5_10(me->roleId);
}

void GameSceneUILayer::onClickStore(eng::Ref*) {
    if (VelmoraRole* me = GlobalData::getMainRole()) velmora_send_13_35(me->roleId);
}

void GameSceneUILayer::onClickMinimap(eng::Ref*) {
    if (!GameScene::isSceneMapReady() || !scene_) return;
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    if (!running) return;
    if (MinimapScene* minimap = MinimapScene::create(scene_->getMapLayer()->getMap())) running->addChild(minimap, 0);
}

void GameSceneUILayer::onClickNewmsg(eng::Ref*) {
    // One tap handles one request and takes it off the queue even if it has no data; loop hides
    // the envelope once none is left.
    Velmora_AddFriendRequest* request = velmora_getAndRemoveAddFriendRequestNode();
    if (!request) return;
    // The interpreter runs from its own copy; the notification is ours to free.
    if (request->data && request->len > 0) start_svrctrl(request->data, request->len);
    velmora_freeAddFriendRequest(request);
}

void GameSceneUILayer::onClickSwitch(eng::Ref*) {
    // unfolded_ changes at once, not when the movement ends, so a second tap can turn the buttons
    // round halfway.
    const eng::Vec2 p = switchButton_->getPosition();
    if (unfolded_) {
        forEachRootChild([&](Tlv_Node* n) {
            if (!folds(n->getId())) return;
            n->stopAllActions();
            n->runAction(eng::Sequence::create({eng::MoveTo::create(kFoldSeconds, p),
                                                eng::CallFuncN::create([](eng::Node* m) { m->setVisible(false); })}));
        });
        switchButton_->runAction(eng::RotateTo::create(kFoldSeconds, 90));
        unfolded_ = false;
    } else {
        forEachRootChild([&](Tlv_Node* n) {
            if (n->getId() < kFoldFirst || n->getId() > kFoldLast) return;
            // Stops a fold still under way, whose last step would hide the button again.
            n->stopAllActions();
            n->setVisible(true);
            // A fade cut short may have left it half transparent.
            n->setOpacity(255);
            // Folding has overwritten the node's own position, so the way back is read from
            // getTlvPosition.
            n->runAction(eng::MoveTo::create(kFoldSeconds, n->getTlvPosition()));
        });
        switchButton_->runAction(eng::RotateTo::create(kFoldSeconds, -90));
        unfolded_ = true;
    }
}
