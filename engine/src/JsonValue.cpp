/*
 * A light view of one value inside a parsed document, which must stay alive while the view is
 * used. A missing key, a bad index or a wrong type gives an empty view or no value instead of an
 * error, so lookups can be chained.
 */
#include "eng/JsonValue.h"

#include <rapidjson/document.h>

namespace eng {
namespace {
// The stored pointer must have been a rapidjson::Value pointer, as the cast cannot check it.
const rapidjson::Value* as(const void* v) { return static_cast<const rapidjson::Value*>(v); }
} // namespace

// True for a JSON null that is there; a missing value gives false.
bool JsonValue::isNull() const { return v_ && as(v_)->IsNull(); }
bool JsonValue::isObject() const { return v_ && as(v_)->IsObject(); }
bool JsonValue::isArray() const { return v_ && as(v_)->IsArray(); }
bool JsonValue::isString() const { return v_ && as(v_)->IsString(); }
bool JsonValue::isBool() const { return v_ && as(v_)->IsBool(); }
bool JsonValue::isNumber() const { return v_ && as(v_)->IsNumber(); }
// A number written as 1.0 is a number but not an int, and so is one beyond the 64-bit signed
// range.
bool JsonValue::isInt() const { return v_ && as(v_)->IsInt64(); }

JsonValue JsonValue::operator[](std::string_view key) const {
    if (!isObject()) return {};
    const auto* o = as(v_);
    // Linear, and by length: keys may hold NULs, and objects here are small.
    for (auto it = o->MemberBegin(); it != o->MemberEnd(); ++it) {
        // With duplicate keys the first one wins.
        const auto& name = it->name;
        if (name.GetStringLength() == key.size() && std::string_view(name.GetString(), key.size()) == key)
            return JsonValue(&it->value);
    }
    return {};
}

JsonValue JsonValue::operator[](size_t index) const {
    // Checked before the cast below, which could wrap a large index to a small one.
    if (!isArray() || index >= as(v_)->Size()) return {};
    return JsonValue(&(*as(v_))[static_cast<rapidjson::SizeType>(index)]);
}

// Counts array elements; an object gives 0 here and has memberCount().
size_t JsonValue::size() const { return isArray() ? as(v_)->Size() : 0; }

size_t JsonValue::memberCount() const { return isObject() ? as(v_)->MemberCount() : 0; }

// Visits members in document order, duplicates included. The key view points into the document, so
// copy it to keep it longer.
void JsonValue::forEachMember(const std::function<void(std::string_view, const JsonValue&)>& fn) const {
    if (!isObject()) return;
    const auto* o = as(v_);
    for (auto it = o->MemberBegin(); it != o->MemberEnd(); ++it)
        fn(std::string_view(it->name.GetString(), it->name.GetStringLength()), JsonValue(&it->value));
}

std::optional<std::string> JsonValue::asString() const {
    if (!isString()) return std::nullopt;
    // Built with the length, so a NUL inside the string does not cut it short.
    return std::string(as(v_)->GetString(), as(v_)->GetStringLength());
}

std::optional<int64_t> JsonValue::asInt() const {
    if (!isInt()) return std::nullopt;
    return as(v_)->GetInt64();
}

std::optional<double> JsonValue::asDouble() const {
    if (!isNumber()) return std::nullopt;
    // Integers are accepted too, but beyond 2^53 they may lose their last digits.
    return as(v_)->GetDouble();
}

std::optional<bool> JsonValue::asBool() const {
    if (!isBool()) return std::nullopt;
    return as(v_)->GetBool();
}

} // namespace eng
