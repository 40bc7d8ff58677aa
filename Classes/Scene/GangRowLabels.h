#pragma once
// The five labels of a gang panel row (skills and members alike), at x = -200 to 200 in
// steps of 100 on the row node's centre line.
#include <cstdint>
#include <string>

class QNLableTTF;
namespace eng {
class Node;
}

namespace GangRowLabels {
void build(eng::Node* row, QNLableTTF* (&labels)[5]);
// The text, or "" for a null one.
void set(QNLableTTF* label, const char* text);
void set(QNLableTTF* label, int32_t number);
} // namespace GangRowLabels
