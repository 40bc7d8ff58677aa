#pragma once
// Pieces several script windows are built from.
#include <functional>

#include "eng/Geometry.h"

namespace eng {
class Menu;
class Node;
} // namespace eng

namespace TlvWindowParts {

// Scale 0.2, then to 1.1 over 0.15 s, then to 1.0 over 0.15 s.
void popIn(eng::Node* window);
// A "gui/nbtn_blue.png" button with the caption (markup) at `at` with `anchor`, named, in the
// menu; nothing for an empty caption.
void addButton(eng::Menu* menu, const char* caption, eng::Vec2 anchor, eng::Vec2 at, const char* name,
               std::function<void()> pressed);
// Replaces a tracked field, freeing what it held.
void replace(char*& field, char* value);
void replace(char*& field, int& len, char* value, int valueLen);

} // namespace TlvWindowParts
