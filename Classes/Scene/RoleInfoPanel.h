#pragma once
#include "eng/Node.h"

struct VelmoraSimpleRole;

// Name, level and faction badge of one role of the role list.
class RoleInfoPanel : public eng::Node {
public:
    static RoleInfoPanel* create(VelmoraSimpleRole* role);
    using eng::Node::init;
    virtual bool init(VelmoraSimpleRole* role);
    // The badge of a faction; null for a value outside 0-2.
    static const char* badgeOf(int32_t faction);
    const VelmoraSimpleRole* getRole() const { return role_; }

private:
    RoleInfoPanel() = default;
    VelmoraSimpleRole* role_ = nullptr;
};
