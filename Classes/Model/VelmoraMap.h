#pragma once
#include <cstdint>

#include "Common/AutoReleaseNode.h"
#include "Model/VelmoraMapHint.h"
#include "Model/VelmoraRole.h"

// The loaded map of the map scene: what the enter-game message says of it (ids, flip mode,
// name, place hints) and the walking paths across it. The map owns its name and hints.
class VelmoraMap : public AutoReleaseNode {
public:
    VelmoraMap();  // autoreleased
    ~VelmoraMap() override;

    // A newly allocated walking path from (x0, y0) to (x1, y1), starting with (x0, y0) when
    // withStart is set; the caller takes the array over. Count 0 and no array when there is
    // no path, which is always the case while the map has no walking grid.
    void findPath(bool canFly, int x0, int y0, int x1, int y1, int* count, velmoraPointSt** points, bool withStart);
    // Until the walking grid is read, a search of its own can stand in for findPath (tests
    // and benchmarks of the roles that walk); null restores the grid's search.
    using PathFunction = void (*)(bool canFly, int x0, int y0, int x1, int y1, int* count, velmoraPointSt** points,
                                  bool withStart);
    static void setPathFunction(PathFunction f) { pathFunction_ = f; }

    // Takes the name and the hints (tracked) over, freeing what it held.
    void setName(char* name);
    void setHints(int count, VelmoraMapHint* hints);
    // Forgets, without freeing, the name or the hints when they are these: another map takes
    // them over.
    void disown(const char* name, const VelmoraMapHint* hints);
    const char* getName() const { return name_; }
    int getHintCount() const { return hintCount_; }
    const VelmoraMapHint* getHints() const { return hints_; }

    int32_t mapId = 0;
    int32_t resId = 0;
    uint8_t flag = 0;   // the enter-game message's first map byte was 1
    int32_t flip = 0;   // 0 none, 1 columns mirrored, 2 rows mirrored, 3 both
    int8_t extra = 0;   // the enter-game message's second map byte

private:
    void freeHints();

    static inline PathFunction pathFunction_ = nullptr;

    char* name_ = nullptr;
    int hintCount_ = 0;
    VelmoraMapHint* hints_ = nullptr;
};
