#pragma once
// Display texts of buttons and tabs that the code does not spell out, read from the
// property list "fonts/strings.xml" (string keys, string values) on first use. A text may
// hold a line break written as a backslash and an n.
#include <string>

#include "eng/Ref.h"
#include "eng/RefString.h"
#include "eng/Value.h"

class ResMgr : public eng::Ref {
public:
    static constexpr const char* kStringsFile = "fonts/strings.xml";

    // Made (and the file read) on the first call.
    static ResMgr* getInstance();
    // Releases the table; the next getInstance reads the file again.
    static void destroyInstance();

    // A new autoreleased string: the key's text with every backslash-n turned into a line
    // feed; empty when the key or the whole table is missing.
    eng::RefString* getString(const std::string& key) const;

    // Every occurrence, left to right; the search goes on behind each inserted text, so a
    // replacement holding the search string is not replaced again. An empty search does
    // nothing.
    static void stringFindReplace(std::string& text, const std::string& search, const std::string& replacement);

private:
    ResMgr();

    static ResMgr* _resMgr;
    // Empty when the file is missing or unreadable.
    eng::ValueMap _strMgr;
};
