#pragma once
// The engine's JSON reader: parses a whole text once and hands out typed views.
//
// Parsing is iterative, so deeply nested input cannot exhaust the stack; anything
// after the top value (besides white space) is an error.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "eng/JsonValue.h"

namespace eng {

class JsonDocument {
public:
    JsonDocument();
    ~JsonDocument();
    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;

    static JsonDocument parse(std::string_view text);

    bool ok() const { return error_.empty(); }
    // Empty on success; otherwise what went wrong and at which byte.
    const std::string& error() const { return error_; }
    size_t errorOffset() const { return errorOffset_; }
    // The top value; absent when parsing failed.
    JsonValue root() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_ = "nothing parsed";
    size_t errorOffset_ = 0;
};

} // namespace eng
