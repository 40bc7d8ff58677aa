#pragma once
// Base of every action. The concrete kinds (moves, fades, sequences, ...) live in
// Actions.h. An action is reference-counted and may be retained and run again.
#include "eng/Ref.h"

namespace eng {

class Node;

class Action : public Ref {
public:
    static constexpr int kInvalidTag = -1;

    // Called when the action manager starts the action on a target.
    virtual void startWithTarget(Node* target) { target_ = target; }
    // One action pass: dt is the time of the pass.
    virtual void step(float dt) = 0;
    virtual bool isDone() const = 0;
    // Called when the action ends or is removed; the target is forgotten.
    virtual void stop() { target_ = nullptr; }
    // A fresh copy with the same parameters, not started.
    virtual Action* clone() const = 0;

    Node* getTarget() const { return target_; }
    int getTag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

protected:
    Node* target_ = nullptr;
    int tag_ = kInvalidTag;
};

} // namespace eng
