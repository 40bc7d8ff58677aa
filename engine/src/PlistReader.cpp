/*
 * Turns XML property lists into Value trees. The getters all go through parse, which checks the
 * XML and the plist root, then hands the root's first child to the recursive convert. parse
 * reports failure as nullopt, while the map and vector getters turn a failure, or a root of the
 * wrong type, into a log line and an empty container. Their callers therefore cannot tell a failed
 * read from an empty collection.
 */
#include "eng/PlistReader.h"

#include <tinyxml2.h>

#include <cstring>

#include "eng/FileUtils.h"
#include "eng/Log.h"

namespace eng {
namespace {

// Calls itself for each value inside a dict or array. Only too deep a nesting makes it return
// false, and that ends the whole parse; an unknown tag gives a default Value and still succeeds.
bool convert(const tinyxml2::XMLElement* e, int depth, Value& out) {
    // The top value enters at depth 1, so a value at exactly kMaxDepth is still accepted.
    if (depth > PlistReader::kMaxDepth) {
        log("PlistReader: nesting deeper than %d", PlistReader::kMaxDepth);
        return false;
    }
    const char* name = e->Name();
    const char* text = e->GetText();
    if (std::strcmp(name, "dict") == 0) {
        ValueMap m;
        for (const auto* k = e->FirstChildElement(); k; k = k->NextSiblingElement()) {
            if (std::strcmp(k->Name(), "key") != 0) continue;
            const auto* v = k->NextSiblingElement();
            std::string key = k->GetText() ? k->GetText() : "";
            Value value;
            // A key followed by another key, or by nothing, gets a default Value, and k stays
            // where it is. With key a, key b, string x, a is left blank and b gets x.
            if (v && std::strcmp(v->Name(), "key") != 0) {
                if (!convert(v, depth + 1, value)) return false;
                // Step onto the value, so that the loop goes on with the element after it.
                k = v;
            }
            // A repeated key overwrites the earlier value.
            m[key] = std::move(value);
        }
        out = Value(std::move(m));
    } else if (std::strcmp(name, "array") == 0) {
        ValueVector vec;
        for (const auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            Value value;
            if (!convert(c, depth + 1, value)) return false;
            vec.push_back(std::move(value));
        }
        out = Value(std::move(vec));
    } else if (std::strcmp(name, "string") == 0 || std::strcmp(name, "date") == 0 ||
               std::strcmp(name, "data") == 0) {
        // Dates and data stay as their raw text, undecoded; an element without text gives an empty
        // string.
        out = Value(text ? text : "");
    } else if (std::strcmp(name, "integer") == 0) {
        // The string Value does the number conversion, and an element without text counts as 0.
        out = Value(Value(text ? text : "0").asInt64());
    } else if (std::strcmp(name, "real") == 0) {
        out = Value(Value(text ? text : "0").asDouble());
    } else if (std::strcmp(name, "true") == 0) {
        out = Value(true);
    } else if (std::strcmp(name, "false") == 0) {
        out = Value(false);
    } else {
        out = Value();
    }
    return true;
}

} // namespace

std::optional<Value> PlistReader::parse(const char* data, size_t size) {
    if (!data || size == 0) {
        log("PlistReader: empty document");
        return std::nullopt;
    }
    tinyxml2::XMLDocument doc;
    if (doc.Parse(data, size) != tinyxml2::XML_SUCCESS) {
        log("PlistReader: XML error %s", doc.ErrorName());
        return std::nullopt;
    }
    const auto* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "plist") != 0) {
        log("PlistReader: not a property list");
        return std::nullopt;
    }
    const auto* first = root->FirstChildElement();
    // A plist with no content is a success, not an error.
    if (!first) return Value();
    Value out;
    if (!convert(first, 1, out)) return std::nullopt;
    return out;
}

ValueMap PlistReader::getValueMapFromData(const char* data, size_t size) {
    auto v = parse(data, size);
    if (!v) return {};
    if (v->getType() != Value::Type::Map) {
        log("PlistReader: the root is not a dictionary");
        return {};
    }
    return v->asValueMap();
}

ValueMap PlistReader::getValueMapFromFile(const std::string& name) {
    auto bytes = FileUtils::getInstance()->getDataFromFile(name);
    if (!bytes) {
        log("PlistReader: cannot read '%s'", name.c_str());
        return {};
    }
    return getValueMapFromData(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

ValueVector PlistReader::getValueVectorFromFile(const std::string& name) {
    auto bytes = FileUtils::getInstance()->getDataFromFile(name);
    if (!bytes) {
        log("PlistReader: cannot read '%s'", name.c_str());
        return {};
    }
    auto v = parse(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!v) return {};
    if (v->getType() != Value::Type::Vector) {
        log("PlistReader: the root is not an array");
        return {};
    }
    return v->asValueVector();
}

} // namespace eng
