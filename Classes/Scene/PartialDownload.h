#pragma once
// The record kept beside an interrupted download ("<package>.part.info"): which URL and
// md5 the bytes in "<package>.part" belong to, and how many of them were written, so that
// the next update of the same package can ask for the rest only.
//
// Wire form: "VPRT", u8 1, u16 URL length, URL, u16 md5 length, md5, u32 size high,
// u32 size low, all big-endian.
#include <cstdint>
#include <string>

struct PartialDownload {
    static constexpr size_t kMaxUrl = 4096;
    std::string url;
    std::string md5;
    int64_t size = 0;

    std::string encode() const;
    // False (with a log line) for anything but a whole, well-formed record. Main thread:
    // it reads through the tracked allocator.
    static bool decode(const char* data, long len, PartialDownload& out);
    // Whole-file forms; save writes a new file and renames it over the old one. Any thread.
    bool save(const std::string& path) const;
    static bool load(const std::string& path, PartialDownload& out);
};
