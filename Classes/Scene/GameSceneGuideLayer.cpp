/*
 * Plays the story lines on a black modal layer and then reports the end to the server. init makes
 * the labels invisible and stacks them at the screen centre; onEnter starts one timed sequence per
 * line, offset so that they follow each other. The report hangs on the third line's sequence, not
 * on a timer of its own.
 */
#include "Scene/GameSceneGuideLayer.h"

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_login.h"
#include "Util/VisibleRect.h"
#include "eng/CallFunc.h"
#include "eng/DelayTime.h"
#include "eng/FadeIn.h"
#include "eng/FadeOut.h"
#include "eng/Label.h"
#include "eng/LayerColor.h"
#include "eng/Sequence.h"

namespace {
const char* const kStory[GameSceneGuideLayer::kLines] = {
    "自从被炎黄二帝打败，修炼了千年的炫耀残魂，再一次重出江湖。他所到之处，哀鸿遍野，生灵涂炭.",
    "江湖豪门昆仑、蜀山、拜月，重新扛起正义与和平的大旗，与妖魔鬼怪殊死搏斗。",
    "只有彻底消灭轩辕残魂，人间方能重回安宁。无数的侠客义士，正为了这个目标而奋战！",
};
} // namespace

// Null outside 0 to kLines - 1, so 3 gives null.
const char* GameSceneGuideLayer::lineText(int i) { return i >= 0 && i < kLines ? kStory[i] : nullptr; }

GameSceneGuideLayer* GameSceneGuideLayer::create() {
    auto* layer = new GameSceneGuideLayer;  // autoreleased by its base
    if (!layer->init()) return nullptr;
    return layer;
}

bool GameSceneGuideLayer::init() {
    if (!CommonModalLayer::init()) return false;
    addChild(eng::LayerColor::create(eng::Color4B(0, 0, 0, 255)));
    eng::TTFConfig font;
    font.fontFilePath = kFont;
    font.fontSize = kFontSize;
    font.glyphs = eng::GlyphCollection::Dynamic;
    font.distanceFieldEnabled = false;
    font.outlineSize = 0;
    for (int i = 0; i < kLines; ++i) {
        eng::Label* line = eng::Label::createWithTTF(font, kStory[i], eng::TextHAlignment::Left, 0);
        // A label that cannot be made leaves its slot null, and onEnter skips it or finds a
        // substitute.
        if (!line) continue;  // the engine said why
        line->setDimensions(kLineWidth, kLineHeight);
        line->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        line->setPosition(VisibleRect::center());
        line->setOpacity(0);
        addChild(line);
        lines_[i] = line;
    }
    return true;
}

void GameSceneGuideLayer::onEnter() {
    CommonModalLayer::onEnter();
    using eng::DelayTime;
    using eng::FadeIn;
    using eng::FadeOut;
    // Line one takes 0.5 + 2 + 0.5 = 3 s, which is why line two waits 3 s and line three 6 s.
    if (lines_[0])
        lines_[0]->runAction(eng::Sequence::create({FadeIn::create(0.5f), DelayTime::create(2), FadeOut::create(0.5f)}));
    if (lines_[1])
        lines_[1]->runAction(eng::Sequence::create(
            {DelayTime::create(3), FadeIn::create(0.5f), DelayTime::create(2), FadeOut::create(0.5f)}));
    // The third line carries the message, so it plays even when its label could not be made.
    eng::Node* third = lines_[2] ? static_cast<eng::Node*>(lines_[2]) : this;
    // A 6 s wait, a 0.5 s fade and a 2 s hold put the report at 8.5 s. Played on the layer itself
    // the fades last 0 s, so it comes at 8 s.
    third->runAction(eng::Sequence::create({DelayTime::create(6), FadeIn::create(lines_[2] ? 0.5f : 0.0f),
                                            DelayTime::create(2), eng::CallFunc::create([this] { onPlayOver(); }),
                                            FadeOut::create(lines_[2] ? 0.5f : 0.0f)}));
}

void GameSceneGuideLayer::onPlayOver() {
    if (VelmoraRole* me = GlobalData::getMainRole()) velmora_send_1_44(me->roleId);
}
