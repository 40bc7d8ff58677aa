#pragma once
// A skeletal animation shown as a node; see ArmatureDataManager for what is loaded.
#include <string>

#include "eng/ArmatureAnimation.h"
#include "eng/Node.h"

namespace eng {

class Armature : public Node {
public:
    // Null (and a log line) when no armature of that name is loaded.
    static Armature* create(const std::string& name);
    const std::string& getArmatureName() const { return armatureName_; }
    ArmatureAnimation* getAnimation() { return &animation_; }

    // Records the armature with its name (no skeleton to draw).
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

private:
    std::string armatureName_;
    ArmatureAnimation animation_;
};

} // namespace eng
