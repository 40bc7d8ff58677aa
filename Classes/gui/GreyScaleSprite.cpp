/*
 * Builds the empty grey sprite, deleting it when init fails.
 */
#include "gui/GreyScaleSprite.h"

GreyScaleSprite* GreyScaleSprite::create() {
    auto* s = new GreyScaleSprite;
    if (!s->init()) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}
