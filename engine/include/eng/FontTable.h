#pragma once
// Which font file a font name draws and measures with.
//
// Game code names fonts by family ("FZHei-B01S", "FZLiShu-S01S") or by the file format
// "fonts/%s.ttf"; both spellings name one family. A name resolves, in order, to:
//   1. the file set for its family with setFont, when that file is found;
//   2. the name itself as a file found through the search paths (or an absolute path);
//   3. "fonts/<family>.ttf" found through the search paths;
//   4. the default file (the Debian CJK font, first face of the collection).
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace eng {

struct FontFile {
    std::string path;     // full path, or a name looked up through the search paths
    long faceIndex = 0;   // face within a collection (.ttc)
    bool operator==(const FontFile&) const = default;
};

class FontTable {
public:
    static constexpr const char* kDefaultPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

    static FontTable& getInstance();

    // "fonts/X.ttf" -> "X"; any other name is its own family.
    static std::string familyOf(std::string_view fontName);

    void setFont(const std::string& family, FontFile file);
    void setDefault(FontFile file) { default_ = std::move(file); ++generation_; }
    const FontFile& getDefault() const { return default_; }

    // The file for a font name, with a full path (rules above).
    FontFile resolve(const std::string& fontName) const;

    // No families, the Debian default.
    void reset();
    // Changes with every change of the table, so that users may cache resolutions.
    uint64_t generation() const { return generation_; }

private:
    FontTable() { reset(); }
    std::unordered_map<std::string, FontFile> families_;
    FontFile default_;
    uint64_t generation_ = 0;
};

} // namespace eng
