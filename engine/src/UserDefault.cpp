/*
 * Keeps string settings in memory and mirrors them to one JSON file under the writable path. The
 * first getInstance() loads the file into values_, the getters read only that map, and each setter
 * rewrites the whole file through flush(). A file that loads with a problem is copied aside first,
 * and if that copy fails, writable_ turns saving off while settings go on working in memory.
 */
#include "eng/UserDefault.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/JsonDocument.h"
#include "eng/Log.h"

namespace fs = std::filesystem;

namespace eng {
namespace {
std::unique_ptr<UserDefault>& instance() {
    static std::unique_ptr<UserDefault> p;
    return p;
}
} // namespace

UserDefault* UserDefault::getInstance() {
    // A static initialiser runs once, so the reset hook is registered a single time however often
    // this is called.
    static bool hooked = [] {
        Director::addResetHook([] { reopen(); });
        return true;
    }();
    (void)hooked;
    auto& p = instance();
    if (!p) p = std::make_unique<UserDefault>(FileUtils::getInstance()->getWritablePath() + kFileName);
    return p.get();
}

// Destroys the instance: pointers from earlier getInstance() calls must not be used afterwards,
// and the next call loads the file afresh.
void UserDefault::reopen() { instance().reset(); }

UserDefault::UserDefault(std::string path) : path_(std::move(path)) { load(); }

void UserDefault::load() {
    std::error_code ec;
    if (!fs::exists(path_, ec)) return;
    std::optional<std::string> text = FileUtils::getInstance()->getStringFromFile(path_);
    std::string problem;
    if (!text) {
        problem = "cannot be read";
    } else {
        JsonDocument doc = JsonDocument::parse(*text);
        if (!doc.ok()) {
            problem = doc.error() + " at byte " + std::to_string(doc.errorOffset());
        } else if (!doc.root().isObject()) {
            problem = "not a JSON object";
        } else {
            size_t skipped = 0;
            doc.root().forEachMember([&](std::string_view key, const JsonValue& v) {
                if (auto s = v.asString()) values_[std::string(key)] = std::move(*s);
                else ++skipped;
            });
            // With one usable string and one other value, the string is loaded and 1 is reported.
            // The copy below still matters, because the next flush() writes only what values_
            // holds.
            if (skipped) problem = std::to_string(skipped) + " value(s) are not strings and were skipped";
        }
    }
    if (problem.empty()) return;
    std::string bad = path_ + ".bad";
    fs::copy_file(path_, bad, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        writable_ = false;
        log("UserDefault: %s: %s; cannot keep a copy (%s), so settings stay in memory only", path_.c_str(),
            problem.c_str(), ec.message().c_str());
    } else {
        log("UserDefault: %s: %s; a copy is kept as %s", path_.c_str(), problem.c_str(), bad.c_str());
    }
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& def) const {
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second;
}

int UserDefault::getIntegerForKey(const std::string& key, int def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const std::string& s = it->second;
    int v = 0;
    auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be a number that fits an int: "12" gives 12, while "12px" and
    // "99999999999" give def.
    return (err == std::errc() && end == s.data() + s.size()) ? v : def;
}

void UserDefault::setStringForKey(const std::string& key, const std::string& value) {
    // The new value stays in memory even when flush() fails.
    values_[key] = value;
    flush();
}

void UserDefault::setIntegerForKey(const std::string& key, int value) { setStringForKey(key, std::to_string(value)); }

bool UserDefault::flush() {
    if (!writable_) return false;
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    for (const auto& [k, v] : values_) {
        w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()), true);
        w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()), true);
    }
    w.EndObject();

    // Writing a side file and renaming it over the old one keeps the previous settings whole if
    // the process dies midway.
    std::string tmp = path_ + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        log("UserDefault: cannot write %s: %s", tmp.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(buf.GetString(), 1, buf.GetSize(), f) == buf.GetSize();
    // ok stands to the right of each && so that flush, sync and close still run after an earlier
    // failure. The sync comes before the rename so the new name never points at unwritten data.
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path_.c_str()) != 0) {
        log("UserDefault: cannot write %s: %s", path_.c_str(), std::strerror(errno));
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace eng
