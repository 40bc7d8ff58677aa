#include "Model/VelmoraRole.h"

#include "Util/velmora_mem.h"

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
