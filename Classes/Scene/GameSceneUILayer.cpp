#include "Scene/GameSceneUILayer.h"

#include "Common/GlobalData.h"
#include "Net/velmora_chat.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/DelayTime.h"
#include "eng/FadeIn.h"
#include "eng/MoveBy.h"
#include "eng/RemoveSelf.h"
#include "eng/Sequence.h"

GameSceneUILayer* GameSceneUILayer::create() {
    auto* l = new GameSceneUILayer;
    l->autorelease();
    l->init();
    return l;
}

void GameSceneUILayer::updateHeroAndPetInfo(const Velmora_Protocal_1_7* info) {
    if (info) GlobalData::setBasicInfo(*info);
}

// The banner is a bare node named by the message's markup (zero-terminated, as every tracked
// text); its pictures and text come with
// the status display's layout.
void GameSceneUILayer::updateRollMsg() {
    VelmoraRollMsgSt* msg = velmora_getRollMsg();
    if (!msg) return;
    removeChildByTag(kRollMsgTag, true);
    eng::Node* banner = eng::Node::create();
    if (msg->text) banner->setName(msg->text);
    float bannerY = static_cast<float>(VisibleRect::getVisibleY()) + VisibleRect::getVisibleHeight() * 0.8f;
    float rise = VisibleRect::top().y - bannerY + 100;
    banner->setPosition(VisibleRect::center().x, bannerY);
    addChild(banner, 0, kRollMsgTag);
    banner->runAction(eng::Sequence::create({eng::FadeIn::create(0.1f), eng::DelayTime::create(3.0f),
                                             eng::MoveBy::create(1.0f, eng::Vec2(0, rise)),
                                             eng::RemoveSelf::create()}));
    VELMORA_FREE(msg->text);
    VELMORA_FREE(msg);
}
