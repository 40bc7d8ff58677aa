#pragma once
// The sprites among a node's own children that show a given picture (the path the
// picture was found at ends with the name asked for), in the order they were added.
#include <string>
#include <vector>

#include "eng/Node.h"
#include "eng/Sprite.h"
#include "eng/Texture2D.h"

namespace testsupport {

inline std::vector<eng::Sprite*> childSpritesShowing(const eng::Node* parent, const std::string& picture) {
    std::vector<eng::Sprite*> out;
    for (eng::Node* child : parent->getChildren()) {
        auto* s = dynamic_cast<eng::Sprite*>(child);
        if (s && s->getTexture() && s->getTexture()->getPath().ends_with(picture)) out.push_back(s);
    }
    return out;
}

}  // namespace testsupport
