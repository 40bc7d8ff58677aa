/*
 * Sets up a private temporary directory with a writable and a resource part, and points FileUtils
 * at both for the lifetime of the object. The constructor and destructor each switch the paths
 * first and then call restart, so that UserDefault and ProtectedStore reopen under the new paths.
 */
#include "eng/TempRoots.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "eng/ProtectedStore.h"
#include "eng/UserDefault.h"

namespace fs = std::filesystem;

namespace eng {

TempRoots::TempRoots() {
    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path(ec) / "velmora-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
    // buffer.
    if (char* dir = ::mkdtemp(tmpl.data())) root_ = std::string(dir) + "/";
    else log("TempRoots: cannot make a temporary directory from %s", tmpl.c_str());
    fs::create_directories(writablePath(), ec);
    fs::create_directories(resourceDir(), ec);
    FileUtils* fu = FileUtils::getInstance();
    fu->reset();
    fu->setWritablePath(writablePath());
    fu->setResourceRoot(resourceDir());
    restart();
}

TempRoots::~TempRoots() {
    // The paths are reset and the stores reopened before the directory is deleted, so they have
    // moved off it by then.
    FileUtils::getInstance()->reset();
    restart();
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
}

std::string TempRoots::addResource(const std::string& relativePath, const std::string& contents) {
    return writeFile("res/" + relativePath, contents);
}

std::string TempRoots::writeFile(const std::string& relativePath, const std::string& contents) {
    fs::path p = fs::path(root_) / relativePath;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream(p, std::ios::binary) << contents;
    return p.string();
}

std::optional<std::string> TempRoots::readFile(const std::string& path) const {
    // A path without a leading slash is taken from the root, so "res/a.txt" reads what
    // addResource("a.txt") wrote.
    std::ifstream in(path.empty() || path[0] != '/' ? root_ + path : path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void TempRoots::restart() {
    UserDefault::reopen();
    ProtectedStore::getInstance()->reopen();
}

} // namespace eng
