#pragma once
// A read-only view of one value in a JsonDocument, valid while the document lives.
//
// Access never fails loudly: a missing member, an index out of range or a value of
// another type gives an absent view or an empty optional, so code reading outside
// data checks one thing, the result, instead of types along the way.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

class JsonValue {
public:
    JsonValue() = default;

    // False for an absent view (a JSON null is present).
    bool exists() const { return v_ != nullptr; }
    explicit operator bool() const { return exists(); }
    bool isNull() const;
    bool isObject() const;
    bool isArray() const;
    bool isString() const;
    bool isBool() const;
    bool isNumber() const;
    // An integral number that fits in 64 signed bits.
    bool isInt() const;

    // The member of an object, or absent.
    JsonValue operator[](std::string_view key) const;
    JsonValue operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    // The element of an array, or absent.
    JsonValue operator[](size_t index) const;
    JsonValue operator[](int index) const { return index < 0 ? JsonValue() : (*this)[static_cast<size_t>(index)]; }
    // Elements of an array; 0 for anything else, so a value that is not an array
    // reads as an empty one.
    size_t size() const;
    // Members of an object; 0 for anything else.
    size_t memberCount() const;
    // Members of an object in document order; nothing for anything else.
    void forEachMember(const std::function<void(std::string_view key, const JsonValue& value)>& fn) const;

    std::optional<std::string> asString() const;  // bytes as in the text, NULs included
    std::optional<int64_t> asInt() const;
    std::optional<double> asDouble() const;       // any number
    std::optional<bool> asBool() const;

    std::string getString(std::string_view def = {}) const { return asString().value_or(std::string(def)); }
    int64_t getInt(int64_t def = 0) const { return asInt().value_or(def); }
    bool getBool(bool def = false) const { return asBool().value_or(def); }

private:
    friend class JsonDocument;
    explicit JsonValue(const void* v) : v_(v) {}
    const void* v_ = nullptr;  // the parser's value; its type stays out of our headers
};

} // namespace eng
