#pragma once
// UTF-8 decoding that never reads past its input and never stops early.
//
// Every malformed sequence (a stray continuation byte, a bad lead byte, a sequence cut
// short, an overlong form, a surrogate, a value above U+10FFFF) becomes one U+FFFD and
// the walk goes on after its longest valid beginning, so text from outside always
// decodes to something drawable.
#include <cstddef>
#include <string>
#include <string_view>

namespace eng::utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at s[pos] and moves pos past it (at least one byte).
// pos must be below s.size().
char32_t next(std::string_view s, size_t& pos);

std::u32string decode(std::string_view s);
void append(std::string& out, char32_t cp);
// Number of code points as decode() counts them.
size_t length(std::string_view s);

} // namespace eng::utf8
