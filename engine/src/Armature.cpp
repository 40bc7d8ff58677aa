/*
 * Creates a node for an armature name that ArmatureDataManager already knows, and draws it as one
 * record covering its content box in world space. An unknown name is logged and gives null, so the
 * data must be added before create is called.
 */
#include "eng/Armature.h"

#include "eng/ArmatureDataManager.h"
#include "eng/Log.h"
#include "eng/Renderer.h"

namespace eng {

Armature* Armature::create(const std::string& name) {
    if (!ArmatureDataManager::getInstance()->isLoaded(name)) {
        log("Armature: \"%s\" is not loaded", name.c_str());
        return nullptr;
    }
    auto* a = makeAutoreleased<Armature>();
    a->armatureName_ = name;
    return a;
}

void Armature::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    DrawRecord r;
    r.kind = DrawRecord::Kind::Node;
    r.node = this;
    r.worldRect = nodeToWorld.applyRect(Rect(Vec2(), getContentSize()));
    r.what = armatureName_;
    r.color = Color4B(getDisplayedColor(), getDisplayedOpacity());
    r.globalZ = getGlobalZOrder();
    renderer.record(std::move(r));
}

} // namespace eng
