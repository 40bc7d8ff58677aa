/*
 * Converts between UTF-8 bytes and code points without ever failing: malformed input turns into
 * kReplacement. Both decode() and length() walk the text through next(), so they agree on how many
 * characters a damaged string has.
 */
#include "eng/Utf8.h"

namespace eng::utf8 {

// Needs pos < s.size(), and moves pos on by at least one byte, which is what ends the callers'
// loops. A sequence cut short yields one kReplacement for the bytes already taken: E2 82 41 gives
// kReplacement, then 'A'.
char32_t next(std::string_view s, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(pos++);
    if (lead < 0x80) return lead;

    int extra;
    char32_t cp;
    // The allowed range of the second byte rules out overlongs, surrogates and values
    // above U+10FFFF before any further byte is read.
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) { extra = 1; cp = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2; cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3; cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return kReplacement;  // continuation byte, C0, C1 or F5..FF
    }

    for (int k = 0; k < extra; ++k) {
        if (pos >= s.size()) return kReplacement;
        unsigned char c = byte(pos);
        if (c < lo || c > hi) return kReplacement;  // the offending byte starts the next character
        // Only the second byte has a narrowed range; later ones take any continuation byte.
        lo = 0x80; hi = 0xBF;
        // Each byte adds six bits: F0 9F 98 80 goes 0, 1F, 7D8, 1F600.
        cp = (cp << 6) | (c & 0x3F);
        ++pos;
    }
    return cp;
}

std::u32string decode(std::string_view s) {
    std::u32string out;
    // A character takes at least one byte, so the byte count is an upper bound.
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) out.push_back(next(s, pos));
    return out;
}

void append(std::string& out, char32_t cp) {
    // Surrogates and values past the Unicode range have no UTF-8 form, so the output stays valid.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC splits into 2, 02 and 2C, giving E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

size_t length(std::string_view s) {
    size_t n = 0;
    for (size_t pos = 0; pos < s.size(); ++n) next(s, pos);
    return n;
}

} // namespace eng::utf8
