#pragma once
// Runs actions once per frame, first in the scheduler pass.
//
// An action added during a pass (or between frames) takes its first step in the next
// pass; a paused target's actions gain no time. During each step the manager holds a
// reference on the action and its target, so a callback may remove the target.
#include <cstddef>
#include <vector>

namespace eng {

class Action;
class Node;

class ActionManager {
public:
    ~ActionManager();
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    // The target's actions in the order they were run (for tests that look inside).
    std::vector<Action*> actionsOf(const Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    void update(float dt);
    void clear();
    size_t size() const;

private:
    struct Entry {
        Action* action;
        Node* target;
        bool paused;
        bool fresh;
        bool removed;
    };
    void compact();
    std::vector<Entry> entries_;
    int depth_ = 0;
};

} // namespace eng
