#include "Model/VelmoraRole.h"

#include <string>

#include "Util/velmora_mem.h"
#include "gui/RichText.h"

bool VelmoraRole::tracking = false;

VelmoraRole::VelmoraRole() { autorelease(); }

VelmoraRole::~VelmoraRole() {
    stopMove();
    VELMORA_FREE(lookType);
    VELMORA_FREE(boundAniType);
    VELMORA_FREE(chatText);
    VELMORA_FREE(roleName);
    VELMORA_FREE(chenhao);
}

void VelmoraRole::updatePosition(int x, int y) {
    x_ = x;
    y_ = y;
}

void VelmoraRole::setRoleName(char* text, int length) {
    if (text != roleName) VELMORA_FREE(roleName);
    roleName = text;
    roleNameLen = length;
}

void VelmoraRole::setChenhao(char* text, int length) {
    if (text != chenhao) VELMORA_FREE(chenhao);
    chenhao = text;
    chenhaoLen = length;
}

void VelmoraRole::move(int count, velmoraPointSt* points) {
    if (count <= 0 || !points) {
        if (points) VELMORA_FREE(points);
        return;
    }
    stopMove();
    path_ = points;
    pathCount_ = count;
}

void VelmoraRole::stopMove() {
    VELMORA_FREE(path_);
    path_ = nullptr;
    pathCount_ = 0;
}

void VelmoraRole::stand() {
    if (direction == 8) direction = 0;
}

void VelmoraRole::setTracking(bool on) { tracking = on; }

void VelmoraRole::replaceLabel(int tag, const char* text, int length, float y) {
    removeChildByTag(tag);
    if (!text || length <= 0) return;
    // Written by a player: never a link.
    auto* label = RichText::create(text, length);
    if (!label) return;
    label->setLinksAllowed(false);
    label->setAnchorPoint(eng::Vec2(0.5f, 0));
    label->setPosition(0, y);
    addChild(label, 1, tag);
}

void VelmoraRole::updateNameLabel() { replaceLabel(kNameLabelTag, roleName, roleNameLen, 100); }

void VelmoraRole::updateChenhaoLabel() { replaceLabel(kTitleLabelTag, chenhao, chenhaoLen, 122); }

void VelmoraRole::initRoleAni() {
    if (body_) body_->removeFromParent();
    body_ = createRoleActionByType(lookType);
    addChild(body_, 0, kBodyTag);
    if (boundAniType && *boundAniType) {
        eng::Node* bound = createRoleActionByType(boundAniType);
        bound->setColor(eng::Color3B(r, g, b));
        body_->addChild(bound);
    }
    updateNameLabel();
    updateChenhaoLabel();
}

void VelmoraRole::initRoleInMap() {
    if (isMainRole) inMap_ = true;
}

eng::Node* VelmoraRole::createRoleActionByType(const char* type) {
    eng::Node* n = eng::Node::create();
    n->setName(type ? type : "");
    n->setPosition(0, 0);
    return n;
}
