#pragma once
// Grid files written from pictures: one string per row, one digit per cell.
#include <string>
#include <vector>

#include "Model/VelmoraMap.h"
#include "eng/Ref.h"

namespace gridtest {

inline std::string gridText(int tileW, int tileH, const std::vector<std::string>& rows) {
    const int cols = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    std::string s = std::to_string(cols * tileW) + "," + std::to_string(static_cast<int>(rows.size()) * tileH) + "," +
                    std::to_string(tileW) + "," + std::to_string(tileH) + "," + std::to_string(cols) + "," +
                    std::to_string(rows.size());
    for (const std::string& row : rows)
        for (char c : row) s += "," + std::to_string(c - '0');
    return s;
}

// A map holding the grid, flip mode 0 unless given.
inline eng::RefPtr<VelmoraMap> mapOf(int tileW, int tileH, const std::vector<std::string>& rows, int flip = 0) {
    eng::RefPtr<VelmoraMap> map(new VelmoraMap);
    map->init();
    map->flip = flip;
    std::string text = gridText(tileW, tileH, rows);
    map->loadGrid(text.data(), text.size(), "test grid");
    return map;
}

} // namespace gridtest
