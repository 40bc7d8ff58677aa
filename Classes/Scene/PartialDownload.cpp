/*
 * Turns a download record into bytes and back, and keeps those bytes in a small file. Saving
 * encodes into a temporary file that then takes the old one's name; loading reads a bounded amount
 * and hands it to the decoder. The decoder accepts a record only if every field checks out and no
 * byte is left over.
 */
#include "Scene/PartialDownload.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

namespace {
constexpr uint32_t kMagic = 0x56505254;  // "VPRT"
constexpr uint8_t kVersion = 1;
// The longest acceptable record, 4177 bytes: a full URL, a 64-character md5 and the fixed fields.
constexpr long kMaxRecord = 4 + 1 + 2 + static_cast<long>(PartialDownload::kMaxUrl) + 2 + 64 + 8;

void put16(std::string& s, size_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
}
void put32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(v >> shift);
}
} // namespace

std::string PartialDownload::encode() const {
    std::string s;
    put32(s, kMagic);
    s += static_cast<char>(kVersion);
    put16(s, url.size());
    s += url;
    put16(s, md5.size());
    s += md5;
    // The size goes out as two halves: 5000000000 becomes high 1, low 705032704.
    put32(s, static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32));
    put32(s, static_cast<uint32_t>(size));
    return s;
}

bool PartialDownload::decode(const char* data, long len, PartialDownload& out) {
    if (!data || len <= 0 || len > kMaxRecord) {
        eng::log("partial download record of %ld bytes refused", len);
        return false;
    }
    VelmoraReader r = VELMORA_READER(data, len);
    unsigned int magic = 0, high = 0, low = 0;
    unsigned char version = 0;
    unsigned short urlLen = 0, md5Len = 0;
    char* u = nullptr;
    char* m = nullptr;
    bool ok = r.read<">I">(&magic) && magic == kMagic && r.read<">B">(&version) && version == kVersion &&
              r.read<">Hp">(&urlLen, &u) && r.read<">Hp">(&md5Len, &m) && r.read<">II">(&high, &low) &&
              r.remaining() == 0;
    if (ok) {
        out.url.assign(u ? u : "", urlLen);
        out.md5.assign(m ? m : "", md5Len);
        out.size = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
        // A set top bit in the high half makes the size negative, so it is refused here. The
        // output is already overwritten by then; use it only on true.
        ok = !out.url.empty() && out.url.size() <= kMaxUrl && out.md5.size() <= 64 && out.size >= 0;
    }
    VELMORA_FREE(u);
    VELMORA_FREE(m);
    if (!ok) eng::log("partial download record is malformed, ignored");
    return ok;
}

bool PartialDownload::save(const std::string& path) const {
    std::string bytes = encode();
    std::string tmp = path + ".new";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the test so that it runs even after a short write; it can also
    // report a failed flush.
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}

bool PartialDownload::load(const std::string& path, PartialDownload& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes;
    char buf[1024];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.append(buf, static_cast<size_t>(in.gcount()));
        // One chunk past the limit is enough, since the decoder refuses that length.
        if (bytes.size() > static_cast<size_t>(kMaxRecord)) break;
    }
    return decode(bytes.data(), static_cast<long>(bytes.size()), out);
}
