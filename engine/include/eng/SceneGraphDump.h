#pragma once
// A text picture of a subtree for golden tests: one line per node in child order,
// indented two spaces per depth:
//   <class>["name"] tag=<t> id=<i> z=<z> pos=(<x>,<y>) world=(<x>,<y>,<w>,<h>)
//       visible|hidden running|idle [update] [selectors=<k1>,<k2>] [actions=<n>]
// <class> is the node's dynamic class, demangled; world is the content rectangle's
// bounds in world space; numbers print as %g. The update, selectors and actions appear
// only when there are any (selectors in registration order).
#include <string>

namespace eng {

class Node;

std::string dumpSceneGraph(const Node* root);  // "" for null

} // namespace eng
