// RichText layout on arbitrary markup: no read past the buffer, no crash, and nothing
// left behind once the text is gone. The first byte picks the wrap width; the rest is
// the markup, in a heap copy of exactly its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "eng/Director.h"
#include "eng/Ref.h"
#include "gui/RichText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    static const bool ready = [] {
        RichText::setAnimationMaker([](const RichText::AnimationRequest&, eng::Size& frame) {
            frame = eng::Size(24, 24);
            return eng::Node::create();
        });
        return true;
    }();
    (void)ready;
    size_t len = size - 1;
    auto* markup = static_cast<char*>(std::malloc(len ? len : 1));
    if (len) std::memcpy(markup, data + 1, len);
    RichText* t = RichText::create(markup, static_cast<int>(len));
    std::free(markup);  // the text keeps its own copy
    if (t) {
        t->setWidth(data[0] * 4);
        t->setLinksAllowed(false);
    }
    eng::AutoreleasePool::instance().drain();
    return 0;
}
