// Utils::unzip on random archives in a temporary directory: as raw bytes, and as archives
// written with minizip's writer from entries (hostile names included) that the input
// describes. Nothing may appear in the temporary directory outside the destination.
#include <minizip/zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "Util/Utils.h"

namespace fs = std::filesystem;

namespace {
// Entries: a name length byte, the name, a contents length byte, the contents; a name
// ending in '/' is a directory.
bool writeArchive(const std::string& path, const uint8_t* data, size_t size) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    size_t at = 0;
    while (at < size) {
        size_t nameLen = data[at++];
        std::string name(reinterpret_cast<const char*>(data + at), std::min(nameLen, size - at));
        at += name.size();
        size_t bodyLen = at < size ? data[at++] : 0;
        bodyLen = std::min(bodyLen, size - at);
        zip_fileinfo info{};
        if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0) == ZIP_OK) {
            zipWriteInFileInZip(zip, data + at, static_cast<unsigned>(bodyLen));
            zipCloseFileInZip(zip);
        }
        at += bodyLen;
    }
    return zipClose(zip, nullptr) == ZIP_OK;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    Utils::unzipEntryPauseMs = 0;
    static const std::string root = fuzzsupport::makeTempDir();
    // The destination sits two levels down, so that a name escaping by one or two levels
    // would still land inside root, where it is seen.
    static const std::string dest = root + "/a/b/out";
    static const std::string archive = root + "/in.zip";
    if (root.empty() || size < 1) return 0;
    std::error_code ec;
    fs::remove_all(root + "/a", ec);
    fs::create_directories(dest, ec);

    if (data[0] & 1) {
        FILE* f = std::fopen(archive.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    } else if (!writeArchive(archive, data + 1, size - 1)) {
        return 0;
    }
    Utils::unzip(dest, archive, (data[0] & 2) ? "assets/" : "");

    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string p = it->path().string();
        bool allowed = p == archive || p == root + "/a" || p == root + "/a/b" || p.rfind(dest, 0) == 0;
        if (!allowed) {
            std::fprintf(stderr, "written outside the destination: %s\n", p.c_str());
            std::abort();
        }
    }
    fuzzsupport::endInput();
    return 0;
}
