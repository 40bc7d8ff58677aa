/*
 * Draws one role's card as a node whose backdrops, name, level and faction badge are added as
 * children while it is created. The texts are read from the role once, and nothing here refreshes
 * them later. A picture or label that cannot be made is skipped and creation still succeeds.
 */
#include "Scene/RoleInfoPanel.h"

#include <string>

#include "Net/velmora_login.h"
#include "gui/FontStyle.h"
#include "gui/QNLableTTF.h"
#include "eng/Log.h"
#include "eng/Sprite.h"

namespace {
void addPicture(eng::Node* parent, const char* file, eng::Vec2 at) {
    eng::Sprite* s = eng::Sprite::create(file);
    if (!s) {
        eng::log("role panel: picture %s is missing, left out", file);
        return;
    }
    s->setAnchorPoint(eng::Vec2(0, 0));
    s->setPosition(at);
    parent->addChild(s);
}

// Plain labels: a role's texts come from the server and are never read as markup.
void addLabel(eng::Node* parent, const std::string& text, eng::Vec2 at, eng::Color3B colour) {
    QNLableTTF* l = QNLableTTF::create(text, FontStyle::FONT_HEI, 20);
    if (!l) return;
    l->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    l->setPosition(at);
    l->setColor(colour);
    parent->addChild(l);
}
} // namespace

const char* RoleInfoPanel::badgeOf(int32_t faction) {
    static const char* const badges[] = {"gui/d_ss.png", "gui/d_kl.png", "gui/d_by.png"};
    return faction >= 0 && faction <= 2 ? badges[faction] : nullptr;
}

RoleInfoPanel* RoleInfoPanel::create(VelmoraSimpleRole* role) {
    auto* p = new RoleInfoPanel;
    // The base node is set up before the role overload adds children to it. On failure the panel
    // is not yet autoreleased, so it is deleted directly.
    if (!p->eng::Node::init() || !p->init(role)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

bool RoleInfoPanel::init(VelmoraSimpleRole* role) {
    role_ = role;
    addPicture(this, "gui/bg_roleinfo.png", eng::Vec2(0, 0));
    if (role) {
        addLabel(this, role->name ? role->name : "", eng::Vec2(144, 45), eng::Color3B(0, 255, 0));
        addLabel(this, std::string("等级: ") + (role->level ? role->level : ""), eng::Vec2(144, 20),
                 eng::Color3B(255, 255, 255));
    }
    addPicture(this, "gui/bg_roleinfogang.png", eng::Vec2(180, -140));
    // A null role and a faction outside 0-2 both give a null badge: faction 2 adds gui/d_by.png,
    // faction 3 adds nothing.
    if (const char* badge = role ? badgeOf(role->faction) : nullptr) addPicture(this, badge, eng::Vec2(200, -100));
    return true;
}
