/*
 * Reads bitmap fonts in the text form of the BMFont format and shares them through a cache keyed
 * by full path. load finds the file, checks its size, has parse turn it into glyph, kerning and
 * page tables, then locates the page pictures before caching the result. Any failure gives null,
 * so a cached font has passed all checks and is handed out as const.
 */
#include "eng/BMFont.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"

namespace eng {
namespace {
// Far above any real font (a full CJK set is about 2 MiB), low enough to refuse junk.
constexpr uintmax_t kMaxFileSize = 16u << 20;
constexpr int kMaxPages = 1024;
constexpr int kMaxCodePoint = 0x10FFFF;

// Packs an ordered pair into one key. The largest code point, 0x10FFFF, fits in 21 bits, so the
// halves can't overlap: (65, 86) gives 65 * 2097152 + 86 = 136314966. Swapping the two gives a
// different key.
uint64_t pairKey(char32_t a, char32_t b) { return (static_cast<uint64_t>(a) << 21) | b; }

// One line: a tag, then key=value fields; a value may be quoted and hold spaces.
struct FntLine {
    // These views point into the parsed text and are valid only as long as it is.
    std::string_view tag;
    std::vector<std::pair<std::string_view, std::string_view>> fields;
};

// Counting '\r' as a space lets files with CRLF line ends parse the same way.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits `char id=65 x=3` into the tag "char" and the fields id and x. A key without '=' gets an
// empty value, and a blank line gives an empty tag. Returns false only for a quote that is never
// closed.
bool splitLine(std::string_view line, FntLine& out) {
    size_t i = 0, n = line.size();
    while (i < n && isSpace(line[i])) ++i;
    size_t start = i;
    while (i < n && !isSpace(line[i])) ++i;
    out.tag = line.substr(start, i - start);
    out.fields.clear();
    while (true) {
        while (i < n && isSpace(line[i])) ++i;
        if (i >= n) return true;
        size_t keyStart = i;
        while (i < n && line[i] != '=' && !isSpace(line[i])) ++i;
        std::string_view key = line.substr(keyStart, i - keyStart);
        if (i >= n || line[i] != '=') { out.fields.emplace_back(key, std::string_view()); continue; }
        ++i;
        std::string_view value;
        if (i < n && line[i] == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            value = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            size_t valueStart = i;
            while (i < n && !isSpace(line[i])) ++i;
            value = line.substr(valueStart, i - valueStart);
        }
        out.fields.emplace_back(key, value);
    }
}

// The whole text must be a number that fits an int: "12" reads as 12, while "12px", "+5" and an
// empty value give nothing.
std::optional<int> toInt(std::string_view v) {
    int x = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
    return x;
}

std::unordered_map<std::string, std::shared_ptr<const BMFont>>& cache() {
    static auto* c = [] {
        auto* m = new std::unordered_map<std::string, std::shared_ptr<const BMFont>>;
        Director::addResetHook([m] { m->clear(); });
        return m;
    }();
    return *c;
}
} // namespace

// Makes one pass over the lines, then checks what can be judged only with the whole file read. The
// first problem ends the parse with null and a reason in `error`, which may be null if the caller
// doesn't want it.
std::shared_ptr<BMFont> BMFont::parse(std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<BMFont> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (text.starts_with("BMF")) return fail("binary form is not supported");
    if (text.starts_with("<") || text.starts_with("\xEF\xBB\xBF<")) return fail("XML form is not supported");

    auto font = std::make_shared<BMFont>();
    bool haveCommon = false;
    int declaredPages = -1;
    std::vector<bool> pageSeen;
    FntLine line;
    size_t lineNo = 0;
    // The `<=` with pos set to eol + 1 also handles a last line without a line feed. When the text
    // ends in one, the final round sees an empty line, which is skipped.
    for (size_t pos = 0; pos <= text.size(); ++lineNo) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view raw = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!splitLine(raw, line)) return fail("line " + std::to_string(lineNo + 1) + ": unclosed quote");
        if (line.tag.empty()) continue;

        // Reads every integer field the tag knows; unknown keys are ignored.
        std::string bad;
        // `bad` keeps the first key whose value is no integer, and that field keeps its earlier
        // value. Fields absent from the line keep their defaults, which is why ids start at -1: a
        // missing id then fails the range check.
        auto ints = [&](std::initializer_list<std::pair<std::string_view, int*>> wanted) {
            for (auto& [key, value] : line.fields)
                for (auto& [name, dst] : wanted)
                    if (key == name) {
                        if (auto v = toInt(value)) *dst = *v;
                        else if (bad.empty()) bad = std::string(key);
                    }
        };
        auto where = [&] { return "line " + std::to_string(lineNo + 1) + ": "; };

        if (line.tag == "info") {
            for (auto& [key, value] : line.fields)
                if (key == "face") font->face_ = std::string(value);
            // `bad` is not looked at here, so an unreadable size leaves the default and does not
            // refuse the font.
            ints({{"size", &font->size_}});
        } else if (line.tag == "common") {
            ints({{"lineHeight", &font->lineHeight_}, {"base", &font->base_}, {"pages", &declaredPages}});
            if (!bad.empty()) return fail(where() + "bad value of " + bad);
            if (font->lineHeight_ <= 0) return fail(where() + "lineHeight must be above 0");
            if (declaredPages > kMaxPages) return fail(where() + "too many pages");
            haveCommon = true;
        } else if (line.tag == "page") {
            int id = -1;
            ints({{"id", &id}});
            std::string_view file;
            for (auto& [key, value] : line.fields)
                if (key == "file") file = value;
            if (!bad.empty()) return fail(where() + "bad value of " + bad);
            // Must come before the resize below, since the id sets the table's size.
            if (id < 0 || id >= kMaxPages) return fail(where() + "page id out of range");
            if (file.empty()) return fail(where() + "page without a file");
            // Pages may come in any order. If id 2 comes first, both tables grow to 3 and pages 0
            // and 1 stay unseen until their own lines arrive; a gap left at the end is refused.
            if (static_cast<size_t>(id) >= font->pages_.size()) {
                font->pages_.resize(id + 1);
                pageSeen.resize(id + 1, false);
            }
            font->pages_[id] = std::string(file);
            pageSeen[id] = true;
        } else if (line.tag == "char") {
            int id = -1;
            Glyph g;
            ints({{"id", &id}, {"x", &g.x}, {"y", &g.y}, {"width", &g.width}, {"height", &g.height},
                  {"xoffset", &g.xoffset}, {"yoffset", &g.yoffset}, {"xadvance", &g.xadvance}, {"page", &g.page}});
            if (!bad.empty()) return fail(where() + "bad value of " + bad);
            if (id < 0 || id > kMaxCodePoint) return fail(where() + "char id out of range");
            if (g.width < 0 || g.height < 0 || g.x < 0 || g.y < 0 || g.page < 0)
                return fail(where() + "negative glyph box");
            // A repeated id replaces the earlier glyph.
            font->glyphs_[static_cast<char32_t>(id)] = g;
        } else if (line.tag == "kerning") {
            int first = -1, second = -1, amount = 0;
            ints({{"first", &first}, {"second", &second}, {"amount", &amount}});
            if (!bad.empty()) return fail(where() + "bad value of " + bad);
            if (first < 0 || first > kMaxCodePoint || second < 0 || second > kMaxCodePoint)
                return fail(where() + "kerning id out of range");
            font->kernings_[pairKey(first, second)] = amount;
        }
        // "chars" and "kernings" only announce counts; nothing is sized from them.
    }

    if (!haveCommon) return fail("no common line");
    // declaredPages is still -1 when the common line gives no count, and the comparison is then
    // skipped.
    if (declaredPages >= 0 && static_cast<size_t>(declaredPages) != font->pages_.size())
        return fail("common announces " + std::to_string(declaredPages) + " pages, the file has " +
                    std::to_string(font->pages_.size()));
    if (font->pages_.empty()) return fail("no page");
    for (size_t i = 0; i < pageSeen.size(); ++i)
        if (!pageSeen[i]) return fail("page " + std::to_string(i) + " missing");
    // Checked only now because a char line may precede the line of its page. From here on, each
    // glyph's page is a valid index into pages_.
    for (auto& [cp, g] : font->glyphs_)
        if (static_cast<size_t>(g.page) >= font->pages_.size())
            return fail("char " + std::to_string(cp) + " on a missing page");
    return font;
}

// Failures are not cached, so each further call for a bad font tries again and logs again.
std::shared_ptr<const BMFont> BMFont::load(const std::string& file) {
    FileUtils* fu = FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(file);
    if (full.empty()) {
        log("BMFont: %s not found", file.c_str());
        return nullptr;
    }
    // Keyed by the resolved path, so different names leading to the same file share one font.
    if (auto it = cache().find(full); it != cache().end()) return it->second;

    std::error_code ec;
    // The size is taken before reading so that an oversized file is never loaded into memory.
    uintmax_t bytes = std::filesystem::file_size(full, ec);
    if (ec || bytes > kMaxFileSize) {
        log("BMFont: %s unreadable (%s)", file.c_str(), ec ? ec.message().c_str() : "too large");
        return nullptr;
    }
    auto text = fu->getStringFromFile(full);
    if (!text) {
        log("BMFont: %s unreadable", file.c_str());
        return nullptr;
    }
    std::string error;
    auto font = parse(*text, &error);
    if (!font) {
        log("BMFont: %s refused: %s", file.c_str(), error.c_str());
        return nullptr;
    }
    // Keeps the trailing slash: "fonts/a.fnt" gives "fonts/". Without a slash, npos + 1 wraps to 0
    // and the folder is empty.
    std::string dir = full.substr(0, full.find_last_of('/') + 1);
    for (const auto& page : font->pages_) {
        // The font's own folder, not the search paths: a page belongs to its .fnt.
        std::string pagePath = fu->isAbsolutePath(page) ? page : dir + page;
        if (!std::filesystem::is_regular_file(pagePath, ec)) {
            log("BMFont: %s refused: page picture %s not found", file.c_str(), page.c_str());
            return nullptr;
        }
        // Appended in page order, so a glyph's page number indexes pagePaths_ as well.
        font->pagePaths_.push_back(std::move(pagePath));
    }
    cache().emplace(full, font);
    return font;
}

// Null when the font has no such glyph. The pointer refers into the font's own table, so the
// caller must keep the font alive while using it.
const BMFont::Glyph* BMFont::glyph(char32_t cp) const {
    auto it = glyphs_.find(cp);
    return it == glyphs_.end() ? nullptr : &it->second;
}

// The order of the pair matters; a pair the font doesn't list gives 0.
int BMFont::kerning(char32_t first, char32_t second) const {
    if (kernings_.empty()) return 0;
    auto it = kernings_.find(pairKey(first, second));
    return it == kernings_.end() ? 0 : it->second;
}

} // namespace eng
