#pragma once
// Markup written byte by byte for tests. Texts and codes are spelled out here; the nibble
// forms of numbers come from the codec's own writers (gui/RichTextCode.h), so a fault in
// those writers is caught by their own tests, not by tests built on this.
#include <cstdint>
#include <string>

#include "gui/RichTextCode.h"

namespace gui_test {

class MarkupBuilder {
public:
    MarkupBuilder& text(const std::string& t) { bytes_ += t; return *this; }
    MarkupBuilder& code(unsigned char c) { bytes_ += static_cast<char>(c); return *this; }
    MarkupBuilder& nibbleByte(int v) {
        unsigned char out[kNibbleByteSize];
        writeByteNibbles(out, v);
        bytes_.append(reinterpret_cast<char*>(out), sizeof out);
        return *this;
    }
    MarkupBuilder& nibbleInt(uint32_t v) {
        unsigned char out[kNibbleIntSize];
        writeIntNibbles(out, static_cast<int>(v));
        bytes_.append(reinterpret_cast<char*>(out), sizeof out);
        return *this;
    }
    MarkupBuilder& named(const std::string& s) { return nibbleInt(static_cast<uint32_t>(s.size())).text(s); }

    MarkupBuilder& color(int r, int g, int b) { return code(RICHTEXT_COLOR_PUSH).nibbleByte(r).nibbleByte(g).nibbleByte(b); }
    MarkupBuilder& background(int r, int g, int b) {
        return code(RICHTEXT_BGCOLOR_PUSH).nibbleByte(r).nibbleByte(g).nibbleByte(b);
    }
    MarkupBuilder& size(int s) { return code(RICHTEXT_SIZE_PUSH).nibbleInt(static_cast<uint32_t>(s)); }
    MarkupBuilder& font(const std::string& f) { return code(RICHTEXT_FONT_PUSH).named(f); }
    MarkupBuilder& stroke(int r, int g, int b, int a, int width) {
        return code(RICHTEXT_STROKE_PUSH).nibbleByte(r).nibbleByte(g).nibbleByte(b).nibbleByte(a).nibbleInt(
            static_cast<uint32_t>(width));
    }
    MarkupBuilder& image(const std::string& name) { return code(RICHTEXT_IMAGE).named(name); }
    MarkupBuilder& animation(const std::string& name, const std::string& action) {
        return code(RICHTEXT_ANIMATION).named(name).named(action);
    }
    // A payload of a 32-bit id and a script.
    MarkupBuilder& linkBegin(const std::string& script, uint32_t id = 7) {
        std::string payload;
        for (int shift = 24; shift >= 0; shift -= 8) payload += static_cast<char>((id >> shift) & 0xFF);
        payload += script;
        return code(RICHTEXT_LINK_BEGIN).named(payload);
    }
    MarkupBuilder& rawLinkBegin(const std::string& payload) { return code(RICHTEXT_LINK_BEGIN).named(payload); }
    MarkupBuilder& linkEnd() { return code(RICHTEXT_LINK_END); }

    const std::string& str() const { return bytes_; }
    const char* data() const { return bytes_.data(); }
    int size() const { return static_cast<int>(bytes_.size()); }

private:
    std::string bytes_;
};

} // namespace gui_test
