/*
 * Remembers which armatures are available, taking each name from its XML file. The single instance
 * registers a hook that empties it on the engine reset.
 */
#include "eng/ArmatureDataManager.h"

#include <algorithm>

#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"

namespace eng {

ArmatureDataManager* ArmatureDataManager::getInstance() {
    static ArmatureDataManager* m = [] {
        auto* mgr = new ArmatureDataManager;
        Director::addResetHook([mgr] { mgr->reset(); });
        return mgr;
    }();
    return m;
}

void ArmatureDataManager::addArmatureFileInfo(const std::string& imagePath, const std::string& plistPath,
                                              const std::string& xmlPath) {
    if (std::find(files_.begin(), files_.end(), xmlPath) != files_.end()) return;
    FileUtils* fu = FileUtils::getInstance();
    bool found = true;
    // Goes through all three files before giving up, so each missing one gets its log line.
    // Nothing is stored on failure, and a later call tries again.
    for (const std::string* p : {&imagePath, &plistPath, &xmlPath}) {
        if (fu->isFileExist(*p)) continue;
        log("ArmatureDataManager: \"%s\" not found", p->c_str());
        found = false;
    }
    if (!found) return;
    size_t slash = xmlPath.find_last_of('/');
    // The name is the file name without folder and last extension: "a/hero.v2.xml" gives
    // "hero.v2".
    std::string name = xmlPath.substr(slash == std::string::npos ? 0 : slash + 1);
    if (size_t dot = name.find_last_of('.'); dot != std::string::npos) name.resize(dot);
    files_.push_back(xmlPath);
    names_.insert(name);
}

void ArmatureDataManager::reset() {
    files_.clear();
    names_.clear();
}

} // namespace eng
