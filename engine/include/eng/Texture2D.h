#pragma once
// A picture known by its path and its size in pixels. The headless backend keeps only
// the size; one pixel is one design point.
#include <cstdint>
#include <string>

#include "eng/Geometry.h"
#include "eng/Ref.h"

namespace eng {

class Texture2D : public Ref {
public:
    Texture2D(std::string path, uint32_t pixelsWide, uint32_t pixelsHigh)
        : path_(std::move(path)), wide_(pixelsWide), high_(pixelsHigh) {}
    // The texture cache's key: the full path of the file, or the registered name.
    const std::string& getPath() const { return path_; }
    uint32_t getPixelsWide() const { return wide_; }
    uint32_t getPixelsHigh() const { return high_; }
    Size getContentSize() const { return {float(wide_), float(high_)}; }

private:
    std::string path_;
    uint32_t wide_, high_;
};

} // namespace eng
