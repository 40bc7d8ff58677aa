#pragma once
// Gives a shader sprite type T a factory from a sprite-frame name: T::create(), the frame,
// the program, the foreground rebuild. Null when the frame cache does not hold the name.
#include <string>

#include "eng/Log.h"
#include "eng/SpriteFrameCache.h"

template <class T>
class ShaderSpriteCreator {
public:
    static T* createSpriteFrame(const std::string& frameName) {
        eng::SpriteFrame* frame = eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
        if (!frame) {
            eng::log("ShaderSprite: no sprite frame %s", frameName.c_str());
            return nullptr;
        }
        T* sprite = T::create();
        if (!sprite) return nullptr;
        sprite->setSpriteFrame(frame);
        sprite->initShader();
        sprite->setBackgroundNotification();
        return sprite;
    }
};
