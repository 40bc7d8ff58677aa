/*
 * Turns resource names into full paths and does the reading, writing and removing of files. Reads
 * go through fullPathForFilename, which tries the search paths in order, then the resource root,
 * and remembers hits in cache_. Writes and removals take the path as given. Whatever may change
 * the answer for a name has to clear cache_, as the setters, writes and removals here do.
 */
#include "eng/FileUtils.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "eng/Director.h"
#include "eng/Log.h"

namespace fs = std::filesystem;

namespace eng {
namespace {
std::string withSlash(std::string p) {
    // Empty stays empty, since a lone "/" would turn a relative name into one from the filesystem
    // root.
    if (!p.empty() && p.back() != '/') p += '/';
    return p;
}
bool isRegularFile(const std::string& p) {
    // With an error code the check does not throw on a filesystem error; an unreadable path counts
    // as no file.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}
} // namespace

FileUtils* FileUtils::getInstance() {
    static FileUtils* f = [] {
        auto* fu = new FileUtils;
        Director::addResetHook([fu] { fu->reset(); });
        return fu;
    }();
    return f;
}

FileUtils::FileUtils() { reset(); }

void FileUtils::reset() {
    searchPaths_.clear();
    cache_.clear();
    const char* res = std::getenv("VELMORA_RESOURCES");
    // An empty variable counts as unset, giving "Resources/".
    resourceRoot_ = withSlash(res && *res ? res : "Resources");
    writablePath_.clear();
}

void FileUtils::setSearchPaths(std::vector<std::string> paths) {
    searchPaths_.clear();
    for (auto& p : paths) searchPaths_.push_back(withSlash(std::move(p)));
    cache_.clear();
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::string p = withSlash(path);
    if (front) searchPaths_.insert(searchPaths_.begin(), p);
    else searchPaths_.push_back(p);
    cache_.clear();
}

void FileUtils::setResourceRoot(const std::string& dir) {
    resourceRoot_ = withSlash(dir);
    cache_.clear();
}

std::string FileUtils::fullPathForFilename(const std::string& name) {
    if (name.empty()) return "";
    // An absolute name skips both the search paths and the cache.
    if (isAbsolutePath(name)) return isRegularFile(name) ? name : "";
    // A hit is checked again: the file may have gone by other means than removeFile.
    if (auto it = cache_.find(name); it != cache_.end()) {
        if (isRegularFile(it->second)) return it->second;
        cache_.erase(it);
    }
    std::string found;
    for (const auto& dir : searchPaths_) {
        // Relative search paths lie below the root: root "Resources/", path "hd/" and name "a.png"
        // give "Resources/hd/a.png".
        std::string base = isAbsolutePath(dir) ? dir : resourceRoot_ + dir;
        if (isRegularFile(base + name)) { found = base + name; break; }
    }
    if (found.empty() && isRegularFile(resourceRoot_ + name)) found = resourceRoot_ + name;
    // Misses are not kept, so a file that appears later by other means is still found.
    if (!found.empty()) cache_[name] = found;
    return found;
}

bool FileUtils::isFileExist(const std::string& name) { return !fullPathForFilename(name).empty(); }

std::optional<std::vector<uint8_t>> FileUtils::getDataFromFile(const std::string& name) {
    std::string path = fullPathForFilename(name);
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

std::optional<std::string> FileUtils::getStringFromFile(const std::string& name) {
    auto data = getDataFromFile(name);
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}

bool FileUtils::removeFile(const std::string& path) {
    cache_.clear();
    std::error_code ec;
    // Removing a file that does not exist returns false without setting an error.
    return fs::remove(path, ec) && !ec;
}

bool FileUtils::writeDataToFile(const std::vector<uint8_t>& data, const std::string& path) {
    cache_.clear();  // a new file may come before the one a name resolved to
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector may have a null data(), so fwrite is skipped and an empty file is left.
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // Closing flushes the buffer, so a full disk may show up just here. fclose stands first in the
    // expression so that it runs after a failed write too.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

std::string FileUtils::getWritablePath() {
    // The environment is consulted while no path is set; setting an empty path brings this lookup
    // back.
    if (writablePath_.empty()) {
        const char* env = std::getenv("VELMORA_DATA_DIR");
        std::string dir;
        if (env && *env) {
            dir = env;
        } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
            dir = std::string(xdg) + "/velmora";
        } else if (const char* home = std::getenv("HOME"); home && *home) {
            dir = std::string(home) + "/.local/share/velmora";
        } else {
            dir = "/tmp/velmora";
        }
        writablePath_ = withSlash(dir);
    }
    // Done on each call, so a directory deleted meanwhile comes back. On failure the path is
    // returned all the same, and later writes report the error.
    std::error_code ec;
    fs::create_directories(writablePath_, ec);
    if (ec) log("FileUtils: cannot create %s: %s", writablePath_.c_str(), ec.message().c_str());
    return writablePath_;
}

void FileUtils::setWritablePath(const std::string& dir) { writablePath_ = withSlash(dir); }

} // namespace eng
