#pragma once
#include "eng/Node.h"

namespace eng {

// A full-screen node: content size = visible size, anchor (0.5, 0.5) that does not
// count in positioning, and no touch listener of its own.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
};

} // namespace eng
