#pragma once
// A bitmap font read from the text form of a ".fnt" file (engine/doc/text.md).
//
// Fonts are shared: each file is parsed once per full path and kept until the engine
// resets. Outside data: every value is checked, and a file that breaks a rule is
// refused as a whole with one log line.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {

class BMFont {
public:
    struct Glyph {
        int x = 0, y = 0, width = 0, height = 0;
        int xoffset = 0, yoffset = 0, xadvance = 0;
        int page = 0;
    };

    // Finds the file through the search paths; its page pictures must exist beside it.
    // Null plus a log line when it is missing or unreadable.
    static std::shared_ptr<const BMFont> load(const std::string& file);
    // Parses the text form. Null with *error set when it breaks a rule.
    static std::shared_ptr<BMFont> parse(std::string_view text, std::string* error);

    const std::string& getFace() const { return face_; }
    int getSize() const { return size_; }
    int getLineHeight() const { return lineHeight_; }
    int getBase() const { return base_; }
    // Page picture names as written, relative to the .fnt file's folder.
    const std::vector<std::string>& getPages() const { return pages_; }
    // Full paths of the page pictures (set by load).
    const std::vector<std::string>& getPagePaths() const { return pagePaths_; }

    const Glyph* glyph(char32_t cp) const;
    size_t glyphCount() const { return glyphs_.size(); }
    int kerning(char32_t first, char32_t second) const;

private:
    std::string face_;
    int size_ = 0, lineHeight_ = 0, base_ = 0;
    std::vector<std::string> pages_, pagePaths_;
    std::unordered_map<char32_t, Glyph> glyphs_;
    std::unordered_map<uint64_t, int> kernings_;
};

} // namespace eng
