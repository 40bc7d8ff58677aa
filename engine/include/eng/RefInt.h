#pragma once
// A reference-counted integer, for user objects that are numbers.
#include "eng/Ref.h"

namespace eng {

class RefInt : public Ref {
public:
    static RefInt* create(int v);
    explicit RefInt(int v) : v_(v) {}
    int getValue() const { return v_; }
    void setValue(int v) { v_ = v; }

private:
    int v_;
};

} // namespace eng
