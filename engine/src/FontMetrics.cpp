/*
 * Keeps the one shared font measurer, which starts as the headless formula and returns to it on a
 * Director reset or when null is installed.
 */
#include "eng/FontMetrics.h"

#include "eng/Director.h"
#include "eng/HeadlessFontMetrics.h"

namespace eng {
namespace {
std::unique_ptr<FontMetrics>& installed() {
    static auto* slot = [] {
        auto* s = new std::unique_ptr<FontMetrics>(std::make_unique<HeadlessFontMetrics>());
        Director::addResetHook([s] { *s = std::make_unique<HeadlessFontMetrics>(); });
        return s;
    }();
    return *slot;
}
} // namespace

FontMetrics& FontMetrics::current() { return *installed(); }

// Replacing destroys the old measurer, so a reference kept from current() dangles.
void FontMetrics::install(std::unique_ptr<FontMetrics> metrics) {
    installed() = metrics ? std::move(metrics) : std::make_unique<HeadlessFontMetrics>();
}

} // namespace eng
