#include "Model/VelmoraMap.h"

#include "Util/velmora_mem.h"

VelmoraMap::VelmoraMap() = default;

VelmoraMap::~VelmoraMap() {
    freeHints();
    VELMORA_FREE(name_);
}

// The walking grid is not read yet, and a map without a grid has no walkable cell.
void VelmoraMap::findPath(bool canFly, int x0, int y0, int x1, int y1, int* count, velmoraPointSt** points,
                          bool withStart) {
    if (pathFunction_) return pathFunction_(canFly, x0, y0, x1, y1, count, points, withStart);
    if (count) *count = 0;
    if (points) *points = nullptr;
}

void VelmoraMap::setName(char* name) {
    if (name != name_) VELMORA_FREE(name_);
    name_ = name;
}

void VelmoraMap::setHints(int count, VelmoraMapHint* hints) {
    if (hints != hints_) freeHints();
    hints_ = hints;
    hintCount_ = hints ? count : 0;
}

void VelmoraMap::disown(const char* name, const VelmoraMapHint* hints) {
    if (name && name == name_) name_ = nullptr;
    if (hints && hints == hints_) {
        hints_ = nullptr;
        hintCount_ = 0;
    }
}

void VelmoraMap::freeHints() {
    for (int i = 0; i < hintCount_ && hints_; ++i) VELMORA_FREE(hints_[i].text);
    VELMORA_FREE(hints_);
    hints_ = nullptr;
    hintCount_ = 0;
}
