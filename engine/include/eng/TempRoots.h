#pragma once
// Test support: a private temporary directory holding a writable path ("data/") and
// a packaged resource directory ("res/"), with the search paths emptied. Everything
// goes back to the defaults and the directory is removed when it is destroyed.
#include <optional>
#include <string>

namespace eng {

class TempRoots {
public:
    TempRoots();
    ~TempRoots();
    TempRoots(const TempRoots&) = delete;
    TempRoots& operator=(const TempRoots&) = delete;

    const std::string& root() const { return root_; }
    std::string writablePath() const { return root_ + "data/"; }
    std::string resourceDir() const { return root_ + "res/"; }

    // Writes a file under the resource directory (folders made as needed); returns
    // its full path. Empty contents are enough for files that are only looked up.
    std::string addResource(const std::string& relativePath, const std::string& contents = "");
    // Writes a file at a path relative to root().
    std::string writeFile(const std::string& relativePath, const std::string& contents);
    // A raw file under root() (or an absolute path), or nothing.
    std::optional<std::string> readFile(const std::string& path) const;

    // What a restart of the application does to stored state: settings are read
    // from their file again and unsaved secrets are gone.
    static void restart();

private:
    std::string root_;
};

} // namespace eng
