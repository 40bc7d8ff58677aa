#pragma once
#include "eng/Node.h"

namespace eng {

// The root of what is shown: visible size, origin at the screen's bottom-left.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
};

} // namespace eng
