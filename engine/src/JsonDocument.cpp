/*
 * Parses JSON text into a document that owns the tree; a failed parse keeps the message and offset
 * instead.
 */
#include "eng/JsonDocument.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

namespace eng {

struct JsonDocument::Impl {
    rapidjson::Document doc;
};

JsonDocument::JsonDocument() = default;
// Defined here because destroying the pointer needs the complete Impl.
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

JsonDocument JsonDocument::parse(std::string_view text) {
    JsonDocument d;
    d.impl_ = std::make_unique<Impl>();
    // An empty view may carry a null pointer, which the parser must not get.
    const char* data = text.empty() ? "" : text.data();
    // The iterative parser keeps deep nesting off the call stack.
    d.impl_->doc.Parse<rapidjson::kParseIterativeFlag>(data, text.size());
    if (d.impl_->doc.HasParseError()) {
        d.error_ = rapidjson::GetParseError_En(d.impl_->doc.GetParseError());
        d.errorOffset_ = d.impl_->doc.GetErrorOffset();
        d.impl_.reset();
    } else {
        d.error_.clear();
    }
    return d;
}

// The value points into the document and must not outlive it; after a failed parse it is empty.
JsonValue JsonDocument::root() const {
    if (!impl_) return {};
    return JsonValue(static_cast<const rapidjson::Value*>(&impl_->doc));
}

} // namespace eng
