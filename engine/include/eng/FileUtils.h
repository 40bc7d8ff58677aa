#pragma once
// Resource lookup and file access.
//
// A relative name resolves to the first search path under which it exists; the
// packaged resource directory is always tried last. Absolute names pass through.
// The resolution cache is dropped whenever the search paths change and whenever a
// file is written or removed through here; a cached answer whose file is gone is
// looked up again.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng {

class FileUtils {
public:
    static FileUtils* getInstance();

    void setSearchPaths(std::vector<std::string> paths);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }
    void addSearchPath(const std::string& path, bool front = false);
    // The directory of the packaged resources (the application's own assets).
    void setResourceRoot(const std::string& dir);
    const std::string& getResourceRoot() const { return resourceRoot_; }

    // Full path of an existing file, or "" when none is found.
    std::string fullPathForFilename(const std::string& name);
    bool isFileExist(const std::string& name);
    bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

    std::optional<std::vector<uint8_t>> getDataFromFile(const std::string& name);
    std::optional<std::string> getStringFromFile(const std::string& name);
    bool removeFile(const std::string& path);
    bool writeDataToFile(const std::vector<uint8_t>& data, const std::string& path);

    // Ends with '/'. Created on first use.
    std::string getWritablePath();
    void setWritablePath(const std::string& dir);

    // Back to the defaults (tests).
    void reset();

private:
    FileUtils();
    std::vector<std::string> searchPaths_;
    std::string resourceRoot_;
    std::string writablePath_;
    std::unordered_map<std::string, std::string> cache_;
};

} // namespace eng
