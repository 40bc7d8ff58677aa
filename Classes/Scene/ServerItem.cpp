/*
 * Builds and refreshes the content of one server cell from an entry it refers to but does not own.
 * Creation lays out the two backgrounds, the badge, the label and the state icon once; later
 * updates point the same node at another entry and swap just the pictures that differ. The file
 * names last shown are remembered for that comparison.
 */
#include "Scene/ServerItem.h"

#include "Net/ServerListInfo.h"
#include "gui/FontStyle.h"
#include "gui/QNLableTTF.h"
#include "eng/Log.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sprite.h"

namespace {
eng::Scale9Sprite* background(const char* file) {
    eng::Scale9Sprite* s = eng::Scale9Sprite::create(file);
    if (!s) {
        eng::log("server list: picture %s is missing, left out", file);
        return nullptr;
    }
    s->setContentSize(eng::Size(ServerItem::kWidth, ServerItem::kHeight));
    return s;
}

eng::Sprite* picture(const char* file, eng::Vec2 at) {
    eng::Sprite* s = eng::Sprite::create(file);
    if (!s) {
        eng::log("server list: picture %s is missing, left out", file);
        return nullptr;
    }
    s->setPosition(at);
    return s;
}

} // namespace

const char* ServerItem::badgeOf(const ServerInfo& info) {
    return info.ancStat == 1 ? "gui/bz_new.png" : "gui/bz_hot.png";
}

// netStat 0 decides before ancStat is looked at: an entry with netStat 0 and ancStat 1 gets
// gui/zt_yl.png here, while badgeOf() still gives it gui/bz_new.png.
const char* ServerItem::stateIconOf(const ServerInfo& info) {
    if (info.netStat == 0) return "gui/zt_yl.png";
    return info.ancStat == 1 ? "gui/zt_lc.png" : "gui/zt_yj.png";
}

ServerItem* ServerItem::create(ServerInfo* info) {
    auto* item = new ServerItem;
    // The null test must come before build(), which dereferences the entry.
    if (!item->init() || !info || !item->build(info)) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

bool ServerItem::build(ServerInfo* info) {
    info_ = info;
    if ((normal_ = background("gui/wupk.png"))) addChild(normal_);
    if ((selected_ = background("gui/wupkl.png"))) {
        selected_->setVisible(false);
        addChild(selected_);
    }
    badgeFile_ = badgeOf(*info);
    if ((badge_ = picture(badgeFile_, eng::Vec2(-131.5f, 2)))) addChild(badge_);
    if ((name_ = QNLableTTF::create("", FontStyle::FONT_HEI, 20))) {
        name_->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        name_->setPosition(eng::Vec2(0, 0));
        addChild(name_);
    }
    iconFile_ = stateIconOf(*info);
    if ((icon_ = picture(iconFile_, eng::Vec2(117.5f, 0)))) addChild(icon_);
    // The pictures already match this entry, so in effect this call only fills in the name.
    updateData(info);
    return true;
}

// A reused cell takes every picture of its new entry, not only the name: a cell first
// built for another server must not show that server's state.
void ServerItem::updateData(ServerInfo* info) {
    if (!info) return;
    info_ = info;
    if (name_) name_->setString(info->name ? info->name : "");
    replacePicture(badge_, badgeFile_, badgeOf(*info), eng::Vec2(-131.5f, 2));
    replacePicture(icon_, iconFile_, stateIconOf(*info), eng::Vec2(117.5f, 0));
}

void ServerItem::replacePicture(eng::Sprite*& sprite, const char*& shown, const char* file, eng::Vec2 at) {
    // Compares pointers, not text. That works because each file name is a literal written once in
    // badgeOf() or stateIconOf(), so the same picture gives the same pointer; a name built at run
    // time would break this.
    if (shown == file) return;
    eng::Sprite* next = picture(file, at);
    if (!next) return;
    // The old sprite leaves the node before the member is pointed at the new one, so two pictures
    // never stack in the same place.
    if (sprite) sprite->removeFromParent();
    addChild(next);
    sprite = next;
    shown = file;
}

void ServerItem::setSelected(bool selected) {
    if (normal_) normal_->setVisible(!selected);
    if (selected_) selected_->setVisible(selected);
}
