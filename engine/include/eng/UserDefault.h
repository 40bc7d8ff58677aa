#pragma once
// Stored settings: key/value strings in one file in the writable path.
//
// Every change is written to storage at once (to a temporary file that then replaces
// the old one, so a crash leaves either the old or the new file). Integers are kept as
// their decimal text. A file that cannot be read as settings is logged, copied aside
// as "<file>.bad" and the store starts empty; when the copy cannot be made the store
// stays in memory only rather than overwrite the file.
//
// Nothing secret belongs here: passwords go to the ProtectedStore.
#include <map>
#include <memory>
#include <string>

namespace eng {

class UserDefault {
public:
    static constexpr const char* kFileName = "settings.json";

    // Opened on first use from the writable path of that moment.
    static UserDefault* getInstance();
    // Forgets what is in memory; the next getInstance reads the file again, as a
    // restart of the application would (the engine reset does this too).
    static void reopen();

    std::string getStringForKey(const std::string& key, const std::string& def = "") const;
    // The default also when the stored text is not a whole decimal int.
    int getIntegerForKey(const std::string& key, int def = 0) const;
    void setStringForKey(const std::string& key, const std::string& value);
    void setIntegerForKey(const std::string& key, int value);
    bool hasKey(const std::string& key) const { return values_.count(key) != 0; }
    // Writes the store now; false (and a log line) when it could not be written.
    bool flush();

    const std::string& getFilePath() const { return path_; }

    explicit UserDefault(std::string path);  // getInstance's; tests may open a path directly

private:
    void load();
    std::string path_;
    std::map<std::string, std::string> values_;
    bool writable_ = true;
};

} // namespace eng
