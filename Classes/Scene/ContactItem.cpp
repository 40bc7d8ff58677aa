/*
 * Builds and updates one contact row out of two backgrounds, two heads, a name and a text line.
 * Both versions of the background and the head exist from the start, and later changes only switch
 * which one is visible. init makes the children and then hands the record to updateData, which
 * copies its values into the row before showing them.
 */
#include "Scene/ContactItem.h"

#include "Net/velmora_friend.h"
#include "eng/Log.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sprite.h"
#include "gui/GreyScaleSprite.h"
#include "gui/QNLableTTF.h"
#include "gui/RichText.h"

namespace {
eng::Node* background(const char* image) {
    eng::Scale9Sprite* s = eng::Scale9Sprite::create(image);
    // Falls back to an empty sprite, so the result can be used without a null test.
    if (!s) s = eng::Scale9Sprite::create();
    s->setPreferredSize(eng::Size(ContactItem::kWidth, ContactItem::kHeight));
    s->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    // Centred on the row's origin: the row spans -140 to 140 across, which explains the negative
    // positions of the head and labels.
    s->setPosition(0, 0);
    return s;
}

// A missing frame leaves an empty sprite in its place (the cache logs the name).
eng::Sprite* head(bool grey) {
    eng::Sprite* s = grey ? ShaderSpriteCreator<GreyScaleSprite>::createSpriteFrame(ContactItem::kHeadFrame)
                          : eng::Sprite::createWithSpriteFrameName(ContactItem::kHeadFrame);
    if (!s) s = eng::Sprite::create();
    s->setScale(0.5f);
    s->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    s->setPosition(-100, 0);
    return s;
}
} // namespace

ContactItem* ContactItem::create(const VelmoraFriendSt* record) {
    auto* item = new ContactItem;
    item->autorelease();
    if (!item->init(record)) return nullptr;
    return item;
}

bool ContactItem::init(const VelmoraFriendSt* record) {
    if (!eng::Node::init()) return false;
    normal_ = background("gui/bg_item.png");
    addChild(normal_);
    highlighted_ = background("gui/bg_item_hili.png");
    highlighted_->setVisible(false);
    addChild(highlighted_);
    colourHead_ = head(false);
    addChild(colourHead_);
    greyHead_ = head(true);
    addChild(greyHead_);
    nameLabel_ = QNLableTTF::create("", "FZHei-B01S", 20);
    textLine_ = RichText::create("", 0);
    if (!nameLabel_ || !textLine_) return false;
    nameLabel_->setAnchorPoint(eng::Vec2(0, 0.5f));
    nameLabel_->setPosition(-50, 10);
    addChild(nameLabel_);
    // Written by the contact: shown, never run.
    textLine_->setLinksAllowed(false);
    textLine_->setAnchorPoint(eng::Vec2(0, 0.5f));
    textLine_->setPosition(-50, -10);
    addChild(textLine_);
    updateData(record);
    return true;
}

void ContactItem::updateData(const VelmoraFriendSt* record) {
    if (!record) return;
    roleId_ = record->roleId;
    flags_ = record->flags;
    name_ = record->name ? record->name : "";
    // Copied by length, because the markup may hold zero bytes: "ab", a zero and "cd" with textLen
    // 5 keeps all five. A null text becomes empty, whatever textLen says.
    text_.assign(record->text ? record->text : "", record->text ? static_cast<size_t>(record->textLen) : 0);
    for (eng::Node* h : {colourHead_, greyHead_})
        if (auto* s = dynamic_cast<eng::Sprite*>(h)) s->setSpriteFrame(std::string(kShownHeadFrame));
    // Only this bit decides between the heads, and exactly one of them is visible afterwards.
    bool online = (flags_ & kFriendOnline) != 0;
    colourHead_->setVisible(online);
    greyHead_->setVisible(!online);
    nameLabel_->setString(name_);
    textLine_->setText(text_.data(), static_cast<int>(text_.size()));
}

void ContactItem::setHighlighted(bool on) {
    normal_->setVisible(!on);
    highlighted_->setVisible(on);
}
