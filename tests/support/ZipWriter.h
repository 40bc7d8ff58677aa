#pragma once
// Writes test archives with minizip's writer.
#include <string>
#include <vector>

namespace testsupport {

struct ZipEntry {
    std::string name;      // ends in "/" for a directory
    std::string contents;  // ignored for a directory
};

// Stored entries (no compression), so that a test can find and change their bytes.
// False when the archive could not be written.
bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace testsupport
