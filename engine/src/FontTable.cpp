/*
 * Maps font family names to font files and falls back to a default file. Names are reduced by
 * familyOf on both storing and lookup, so a path and its bare family share an entry. Changes raise
 * generation_, which lets holders of resolved answers notice them.
 */
#include "eng/FontTable.h"

#include "eng/Director.h"
#include "eng/FileUtils.h"

namespace eng {

FontTable& FontTable::getInstance() {
    static FontTable* t = [] {
        auto* table = new FontTable;
        Director::addResetHook([table] { table->reset(); });
        return table;
    }();
    return *t;
}

std::string FontTable::familyOf(std::string_view fontName) {
    constexpr std::string_view prefix = "fonts/", suffix = ".ttf";
    // "fonts/Foo.ttf" becomes "Foo". The strict comparison leaves "fonts/.ttf" whole, as its
    // family would be empty.
    if (fontName.size() > prefix.size() + suffix.size() && fontName.starts_with(prefix) && fontName.ends_with(suffix))
        return std::string(fontName.substr(prefix.size(), fontName.size() - prefix.size() - suffix.size()));
    return std::string(fontName);
}

void FontTable::setFont(const std::string& family, FontFile file) {
    families_[familyOf(family)] = std::move(file);
    ++generation_;
}

FontFile FontTable::resolve(const std::string& fontName) const {
    FileUtils* fu = FileUtils::getInstance();
    std::string family = familyOf(fontName);
    if (auto it = families_.find(family); it != families_.end()) {
        std::string full = fu->fullPathForFilename(it->second.path);
        // A registered file that cannot be found falls through to the lookups below.
        if (!full.empty()) return {full, it->second.faceIndex};
    }
    if (std::string full = fu->fullPathForFilename(fontName); !full.empty()) return {full, 0};
    // A bare family name may still have its file among the resources.
    if (!family.empty() && family == fontName && fontName.find('/') == std::string::npos) {
        if (std::string full = fu->fullPathForFilename("fonts/" + family + ".ttf"); !full.empty()) return {full, 0};
    }
    // Returned without checking that the file exists; opening it may still fail.
    return default_;
}

void FontTable::reset() {
    families_.clear();
    default_ = {kDefaultPath, 0};
    // Raised rather than zeroed, so that a reset also looks new to those who saw an earlier count.
    ++generation_;
}

} // namespace eng
