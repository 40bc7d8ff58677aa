/*
 * Keeps one table of display texts between engine resets. It is read when first asked for and
 * dropped by the reset hook, so the next request reads it anew.
 */
#include "Util/ResMgr.h"

#include "eng/Director.h"
#include "eng/PlistReader.h"

ResMgr* ResMgr::_resMgr = nullptr;

ResMgr::ResMgr() : _strMgr(eng::PlistReader::getValueMapFromFile(kStringsFile)) {}

ResMgr* ResMgr::getInstance() {
    // A fresh engine may have other search paths: read the table again after a reset.
    static const bool hooked = (eng::Director::addResetHook(&ResMgr::destroyInstance), true);
    (void)hooked;
    if (!_resMgr) _resMgr = new ResMgr;
    return _resMgr;
}

void ResMgr::destroyInstance() {
    ResMgr* old = _resMgr;
    _resMgr = nullptr;
    if (old) old->release();
}

eng::RefString* ResMgr::getString(const std::string& key) const {
    std::string text;
    auto it = _strMgr.find(key);
    // A value of another type counts as missing and gives an empty text.
    if (it != _strMgr.end() && it->second.getType() == eng::Value::Type::String) text = it->second.asString();
    stringFindReplace(text, "\\n", "\n");
    return eng::RefString::create(std::move(text));
}

void ResMgr::stringFindReplace(std::string& text, const std::string& search, const std::string& replacement) {
    if (search.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Going on behind the inserted text ends the loop when "a" becomes "aa": the search
        // resumes at 2.
        pos += replacement.size();
    }
}
