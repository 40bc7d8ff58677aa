/*
 * Writes the entries in order into a new archive, and after the first failure skips the remaining
 * ones.
 */
#include "support/ZipWriter.h"

#include <minizip/zip.h>

namespace testsupport {

bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const auto& e : entries) {
        zip_fileinfo info{};
        // Method 0 stores the bytes as they are.
        ok = ok && zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, -MAX_WBITS,
                                           DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0, 0) == ZIP_OK;
        if (ok && !e.contents.empty())
            ok = zipWriteInFileInZip(zip, e.contents.data(), static_cast<unsigned>(e.contents.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands before ok so that the archive is closed and its handle released even after
    // an entry failed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

}  // namespace testsupport
