/*
 * Renders a node tree as indented text, one line per node, by walking depth first and appending to
 * one shared string. Each line joins the node's own fields with what the scheduler and action
 * manager hold for it, both reached through Director.
 */
#include "eng/SceneGraphDump.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "eng/ActionManager.h"
#include "eng/Director.h"
#include "eng/Node.h"
#include "eng/Scheduler.h"

namespace eng {
namespace {
std::string className(const Node& n) {
    const char* raw = typeid(n).name();
    int status = 0;
    char* out = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    // A failed demangle falls back to the raw type name, so the line still shows some name.
    std::string name = status == 0 && out ? out : raw;
    // __cxa_demangle allocates its result with malloc, so it needs free, which accepts null.
    std::free(out);
    return name;
}

void appendf(std::string& out, const char* fmt, double a, double b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    out += buf;
}

void dumpNode(const Node& n, int depth, std::string& out) {
    Director* d = Director::getInstance();
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += className(n);
    if (!n.getName().empty()) out += "\"" + n.getName() + "\"";
    out += " tag=" + std::to_string(n.getTag()) + " id=" + std::to_string(n.getNodeId()) +
           " z=" + std::to_string(n.getLocalZOrder());
    appendf(out, " pos=(%g,%g)", n.getPosition().x, n.getPosition().y);
    Rect w = n.getNodeToWorldTransform().applyRect(Rect(Vec2(), n.getContentSize()));
    // appendf takes two numbers, so the rectangle is printed in two halves: this one leaves the
    // bracket open and the next closes it.
    appendf(out, " world=(%g,%g", w.origin.x, w.origin.y);
    appendf(out, ",%g,%g)", w.size.width, w.size.height);
    out += n.isVisible() ? " visible" : " hidden";
    out += n.isRunning() ? " running" : " idle";
    if (d->getScheduler()->hasUpdate(&n)) out += " update";
    auto keys = d->getScheduler()->selectorsOf(&n);
    for (size_t i = 0; i < keys.size(); ++i) out += (i == 0 ? " selectors=" : ",") + keys[i];
    if (size_t a = d->getActionManager()->getNumberOfRunningActionsInTarget(&n)) out += " actions=" + std::to_string(a);
    out += '\n';
    for (const Node* c : n.getChildren()) dumpNode(*c, depth + 1, out);
}
} // namespace

std::string dumpSceneGraph(const Node* root) {
    std::string out;
    if (root) dumpNode(*root, 0, out);
    return out;
}

} // namespace eng
