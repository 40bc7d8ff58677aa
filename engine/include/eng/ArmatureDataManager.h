#pragma once
// Which skeletal animations are loaded. The headless stand-in keeps no skeleton: an
// armature is known by name once its three files were found, the name being the
// data file's base name ("bone/yuguai.xml" gives "yuguai").
#include <set>
#include <string>
#include <vector>

namespace eng {

class ArmatureDataManager {
public:
    static ArmatureDataManager* getInstance();

    // Each data path is added once; adding it again does nothing. Files that cannot be
    // found through the search paths are logged and nothing is loaded.
    void addArmatureFileInfo(const std::string& imagePath, const std::string& plistPath,
                             const std::string& xmlPath);
    bool isLoaded(const std::string& name) const { return names_.count(name) != 0; }
    // Every data path loaded, in the order of loading (for tests).
    const std::vector<std::string>& getLoadedFiles() const { return files_; }

    void reset();

private:
    ArmatureDataManager() = default;
    std::vector<std::string> files_;
    std::set<std::string> names_;
};

} // namespace eng
