// The JSON reader: failures are results, wrong types are absent values.
#include <gtest/gtest.h>

#include <string>

#include "eng/JsonDocument.h"

using namespace eng;

TEST(JsonReader, FailuresAreReportedNotFatal) {
    // The last row opens 200000 arrays and closes none. A parser that recursed once per level
    // could exhaust the stack there instead of returning an error.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty text", ""},
        {"cut short", "[{\"type\":1,"},
        {"trailing garbage", "[] x"},
        {"two top values", "{} {}"},
        {"not a number", "[NaN]"},
        {"unterminated string", "[\"abc"},
        {"very deep nesting", std::string(200000, '[')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonDocument d = JsonDocument::parse(c.text);
        EXPECT_FALSE(d.ok());
        EXPECT_FALSE(d.error().empty());
        EXPECT_FALSE(d.root().exists());
        EXPECT_EQ(d.root().size(), 0u) << "a text that does not parse reads as an empty array";
        // Lookups can be chained on a failed document without checks in between; each step on an
        // absent value gives another absent value.
        EXPECT_FALSE(d.root()[size_t{0}]["url"].asString().has_value());
    }
}

// Depth must not cost stack space when parsing or when d is destroyed at the end of the test. The
// root holds one element, the next array inward.
TEST(JsonReader, DeeplyNestedValidTextParsesAndFrees) {
    std::string text = std::string(50000, '[') + std::string(50000, ']');
    JsonDocument d = JsonDocument::parse(text);
    EXPECT_TRUE(d.ok()) << d.error();
    EXPECT_EQ(d.root().size(), 1u);
}

TEST(JsonReader, TypedAccessOfAPackageList) {
    JsonDocument d = JsonDocument::parse(
        R"([{"type":2,"url":"http://a/p.zip","version":"1.2"},{"type":1,"url":"u1","version":"3"}])");
    ASSERT_TRUE(d.ok());
    JsonValue list = d.root();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["type"].asInt(), 1);
    EXPECT_EQ(list[1]["url"].getString(), "u1");
    EXPECT_EQ(list[0]["version"].getString(), "1.2");
    EXPECT_EQ(list[0].memberCount(), 3u);
    std::string keys;
    list[0].forEachMember([&](std::string_view k, const JsonValue&) { keys += std::string(k) + ","; });
    // Members are visited in the order of the text, not sorted or hashed.
    EXPECT_EQ(keys, "type,url,version,");
}

TEST(JsonReader, WrongTypeIsAbsent) {
    JsonDocument d = JsonDocument::parse(
        R"({"s":"7","i":7,"f":1.5,"b":true,"n":null,"a":[1],"o":{},"big":18446744073709551615})");
    ASSERT_TRUE(d.ok());
    JsonValue r = d.root();
    // The flags say which typed reads succeed. An integer such as 7 also reads as a double, but
    // 1.5 does not read as an int. The value of "big" is 2^64 - 1, too large for asInt, so it is
    // available only as a double.
    const struct {
        const char* key;
        bool str, integer, number, boolean;
    } cases[] = {
        {"s", true, false, false, false},   {"i", false, true, true, false}, {"f", false, false, true, false},
        {"b", false, false, false, true},   {"n", false, false, false, false}, {"a", false, false, false, false},
        {"o", false, false, false, false},  {"big", false, false, true, false}, {"missing", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        JsonValue v = r[c.key];
        EXPECT_EQ(v.asString().has_value(), c.str);
        EXPECT_EQ(v.asInt().has_value(), c.integer);
        EXPECT_EQ(v.asDouble().has_value(), c.number);
        EXPECT_EQ(v.asBool().has_value(), c.boolean);
        // Among these keys only "a" is an array with an element, so indexing anything else must
        // give an absent value.
        EXPECT_EQ(v[0].exists(), v.isArray() && v.size() > 0);
    }
    EXPECT_TRUE(r["n"].exists() && r["n"].isNull()) << "null is present, just not of any type asked";
    EXPECT_FALSE(r["missing"].exists());
    // The string "7" is not converted to a number: a wrong type returns the fallback, just as a
    // missing value would.
    EXPECT_EQ(r["s"].getInt(-1), -1);
    EXPECT_EQ(r["i"].getString("none"), "none");
    EXPECT_FALSE(r[size_t{0}].exists()) << "an object has no elements";
    EXPECT_EQ(r.size(), 0u);
    EXPECT_FALSE(r["a"]["x"].exists()) << "an array has no members";
    EXPECT_FALSE(r["a"][size_t{1}].exists()) << "past the end";
    EXPECT_EQ(r["a"][size_t{0}].getInt(), 1);
    EXPECT_FALSE(JsonValue()["x"][size_t{3}].asBool().has_value());
}

TEST(JsonReader, KeysAndStringsKeepEveryByte) {
    JsonDocument d = JsonDocument::parse(R"({"a\u0000b":"x\u0000y","名":"\u8868"})");
    ASSERT_TRUE(d.ok());
    // The length is given explicitly because the key and the value contain a zero byte, where a
    // plain C string would end.
    EXPECT_EQ(d.root()[std::string_view("a\0b", 3)].asString(), std::string("x\0y", 3));
    EXPECT_FALSE(d.root()["a"].exists());
    EXPECT_EQ(d.root()["名"].getString(), "表");
}
