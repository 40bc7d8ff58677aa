#pragma once
#include "eng/Node.h"

// A plain node that hands its first reference to the autorelease pool when constructed, so a
// bare `new` needs no separate autorelease.
class AutoReleaseNode : public eng::Node {
public:
    AutoReleaseNode();
};
