#pragma once
// Big-endian fields of message bodies for protocol tests.
#include <cstdint>
#include <string>

namespace testsupport {

inline std::string be16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
inline std::string be32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}
// A 16-bit length and the bytes.
inline std::string str16(const std::string& s) { return be16(static_cast<unsigned>(s.size())) + s; }

}  // namespace testsupport
