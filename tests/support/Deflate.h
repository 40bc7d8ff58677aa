/*
 * One-shot, in-memory compression of a whole string at the highest level, returned as a binary
 * string.
 */
#pragma once
// Compresses test data as the server would: windowBits 15 is zlib framing, 31 gzip.
#include <string>

#include <zlib.h>

inline std::string deflateWith(const std::string& in, int windowBits = 15) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // Sized from the worst case, so the single Z_FINISH call needs no output loop; the spare bytes
    // are trimmed once total_out is known.
    std::string out(deflateBound(&zs, in.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}
