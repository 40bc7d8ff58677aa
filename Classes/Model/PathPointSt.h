#pragma once
#include <cstdint>

// One node of a path search: parent leads toward the search's root, next links the map's
// node list.
struct PathPointSt {
    PathPointSt* parent;
    PathPointSt* next;
    int32_t column;
    int32_t row;
};
