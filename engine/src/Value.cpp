/*
 * Holds one value of a changing type and converts it on request. Bool and Integer share int_,
 * while maps and vectors live behind owning pointers that a copy duplicates in full. The accessors
 * do not throw on a type mismatch: they return zero, false, an empty string or a shared empty
 * container.
 */
#include "eng/Value.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace eng {
namespace {
// Static, so the reference asValueMap() hands out for a value that is not a map stays valid after
// the call.
const ValueMap& emptyMap() {
    static const ValueMap m;
    return m;
}
const ValueVector& emptyVector() {
    static const ValueVector v;
    return v;
}
} // namespace

Value::Value(ValueMap m) : type_(Type::Map), map_(std::make_unique<ValueMap>(std::move(m))) {}
Value::Value(ValueVector v) : type_(Type::Vector), vec_(std::make_unique<ValueVector>(std::move(v))) {}
Value::~Value() = default;

Value::Value(const Value& o) : type_(o.type_), int_(o.int_), real_(o.real_), str_(o.str_) {
    if (o.map_) map_ = std::make_unique<ValueMap>(*o.map_);
    if (o.vec_) vec_ = std::make_unique<ValueVector>(*o.vec_);
}

Value& Value::operator=(const Value& o) {
    if (this != &o) {
        // Copying first matters when o sits inside this value's own map or vector: moving straight
        // in would destroy o while it is being read. A copy that throws also leaves this value
        // unchanged.
        Value copy(o);
        *this = std::move(copy);
    }
    return *this;
}

bool Value::asBool() const {
    switch (type_) {
    case Type::Bool:
    case Type::Integer: return int_ != 0;
    case Type::Real: return real_ != 0;
    // Text counts by its leading integer, so "2" is true but "0.5" is false, though the Real 0.5
    // is true. The words are case-sensitive.
    case Type::String: return str_ == "true" || str_ == "yes" || (!str_.empty() && std::atoll(str_.c_str()) != 0);
    default: return false;
    }
}

long long Value::asInt64() const {
    switch (type_) {
    case Type::Bool:
    case Type::Integer: return int_;
    case Type::Real: return static_cast<long long>(real_);
    case Type::String: {
        errno = 0;
        long long v = std::strtoll(str_.c_str(), nullptr, 10);
        // strtoll stops at the first non-digit ("12px" gives 12) and clamps on overflow; the
        // clamped number is turned into 0.
        return errno == ERANGE ? 0 : v;
    }
    default: return 0;
    }
}

int Value::asInt() const {
    long long v = asInt64();
    // Out of int range gives 0, not a wrapped number: 3000000000 becomes 0.
    if (v > 0x7fffffffLL || v < -0x7fffffffLL - 1) return 0;
    return static_cast<int>(v);
}

double Value::asDouble() const {
    switch (type_) {
    case Type::Bool:
    case Type::Integer: return static_cast<double>(int_);
    case Type::Real: return real_;
    case Type::String: return std::strtod(str_.c_str(), nullptr);
    default: return 0;
    }
}

std::string Value::asString() const {
    char buf[64];
    switch (type_) {
    case Type::String: return str_;
    case Type::Bool: return int_ ? "true" : "false";
    case Type::Integer: std::snprintf(buf, sizeof buf, "%lld", int_); return buf;
    // %g keeps six significant digits, so 1234567.0 becomes "1.23457e+06" and does not convert
    // back exactly.
    case Type::Real: std::snprintf(buf, sizeof buf, "%g", real_); return buf;
    default: return "";
    }
}

const ValueMap& Value::asValueMap() const { return map_ ? *map_ : emptyMap(); }
const ValueVector& Value::asValueVector() const { return vec_ ? *vec_ : emptyVector(); }

} // namespace eng
