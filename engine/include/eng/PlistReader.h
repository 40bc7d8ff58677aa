#pragma once
// Reads XML property lists (plist root holding dict, array, string, integer, real,
// true, false, date and data elements) into values. Unknown elements read as null;
// a document that is not a property list gives a log line and an empty result.
#include <cstddef>
#include <optional>
#include <string>

#include "eng/Value.h"

namespace eng {

class PlistReader {
public:
    // Nesting deeper than this is refused as hostile.
    static constexpr int kMaxDepth = 128;

    // The root value of the document, or nothing (with a log line) when it does not parse.
    static std::optional<Value> parse(const char* data, size_t size);
    // The root dictionary; empty (with a log line) on any failure or another root kind.
    static ValueMap getValueMapFromData(const char* data, size_t size);
    // The file is found through the search paths.
    static ValueMap getValueMapFromFile(const std::string& name);
    static ValueVector getValueVectorFromFile(const std::string& name);
};

} // namespace eng
