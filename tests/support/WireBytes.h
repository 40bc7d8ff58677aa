#pragma once
// Builds big-endian test bodies field by field, the way the server writes them.
#include <cstdint>
#include <string>
#include <string_view>

namespace support {

class WireBytes {
public:
    WireBytes& u8(int v) { s_ += static_cast<char>(v & 0xff); return *this; }
    WireBytes& u16(int v) { return u8(v >> 8).u8(v); }
    WireBytes& i32(int64_t v) {
        auto u = static_cast<uint32_t>(v);
        return u8(static_cast<int>(u >> 24)).u8(static_cast<int>(u >> 16)).u8(static_cast<int>(u >> 8)).u8(static_cast<int>(u));
    }
    WireBytes& raw(std::string_view b) { s_.append(b); return *this; }
    WireBytes& str8(std::string_view t) { return u8(static_cast<int>(t.size())).raw(t); }
    WireBytes& str16(std::string_view t) { return u16(static_cast<int>(t.size())).raw(t); }
    WireBytes& str32(std::string_view t) { return i32(static_cast<int64_t>(t.size())).raw(t); }
    // A node item: u16 type, s32 length, the attributes.
    static std::string item(int type, std::string_view attrs) {
        return WireBytes().u16(type).i32(static_cast<int64_t>(attrs.size())).raw(attrs).str();
    }
    const std::string& str() const { return s_; }
    operator const std::string&() const { return s_; }  // NOLINT: used as the bytes it built

private:
    std::string s_;
};

} // namespace support
