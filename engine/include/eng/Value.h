#pragma once
// A property-list value: null, bool, integer, real, string, dictionary or array.
// Reads convert between the scalar kinds (a string "12" reads as 12, a number reads as
// its decimal text); a container read of another kind gives an empty container.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Map, Vector };

    Value() = default;
    explicit Value(bool b) : type_(Type::Bool), int_(b ? 1 : 0) {}
    explicit Value(int i) : type_(Type::Integer), int_(i) {}
    explicit Value(long long i) : type_(Type::Integer), int_(i) {}
    explicit Value(double d) : type_(Type::Real), real_(d) {}
    explicit Value(std::string s) : type_(Type::String), str_(std::move(s)) {}
    explicit Value(const char* s) : type_(Type::String), str_(s ? s : "") {}
    explicit Value(ValueMap m);
    explicit Value(ValueVector v);
    Value(const Value& o);
    Value(Value&& o) noexcept = default;
    Value& operator=(const Value& o);
    Value& operator=(Value&& o) noexcept = default;
    ~Value();

    Type getType() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }

    bool asBool() const;
    int asInt() const;
    long long asInt64() const;
    float asFloat() const { return static_cast<float>(asDouble()); }
    double asDouble() const;
    std::string asString() const;
    // Empty when the value is not of that kind.
    const ValueMap& asValueMap() const;
    const ValueVector& asValueVector() const;

private:
    Type type_ = Type::Null;
    long long int_ = 0;
    double real_ = 0;
    std::string str_;
    std::unique_ptr<ValueMap> map_;
    std::unique_ptr<ValueVector> vec_;
};

} // namespace eng
