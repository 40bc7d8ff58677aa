#include "gui/QNLableTTF.h"

#include "eng/Renderer.h"

namespace {

template <typename Init>
QNLableTTF* make(Init init) {
    auto* label = new QNLableTTF();
    if (!init(*label)) {
        label->release();
        return nullptr;
    }
    label->autorelease();
    return label;
}

} // namespace

QNLableTTF* QNLableTTF::create(const std::string& text, const std::string& fontName, float size) {
    return make([&](QNLableTTF& l) {
        return l.initWithSystemFont(text, fontName, size, eng::Size(0, 0), eng::TextHAlignment::Left,
                                    eng::TextVAlignment::Top);
    });
}

QNLableTTF* QNLableTTF::create(const eng::TTFConfig& config, const std::string& text) {
    // Left and top alignment and no fixed box are the engine label's own start values.
    return make([&](QNLableTTF& l) { return l.initWithTTF(config, text, eng::TextHAlignment::Left, 0); });
}

QNLableTTF* QNLableTTF::createWithBMFont(const std::string& fontFile, const std::string& text) {
    return make([&](QNLableTTF& l) {
        return l.initWithBMFont(fontFile, text, eng::TextHAlignment::Left, 0, eng::Vec2(0, 0));
    });
}

void QNLableTTF::draw(eng::Renderer& renderer, const eng::AffineTransform& nodeToWorld) {
    const eng::Size& size = getContentSize();
    if (size.width <= 0 || size.height <= 0) {
        Label::draw(renderer, nodeToWorld);  // nothing to fill under
        return;
    }
    // The renderer keeps the label alive until its command has run; a capture this small
    // is stored inside the command, so a label draws without allocating.
    QNLableTTF* self = this;
    eng::Renderer* into = &renderer;
    renderer.addCustomCommand(this, getGlobalZOrder(), nodeToWorld, [self, into]() {
        const eng::Size& s = self->getContentSize();
        into->drawSolidRect(eng::Vec2(0, 0), eng::Vec2(s.width, s.height), self->bgColor_.toColor4B());
        self->Label::draw(*into, into->getMatrix());
    });
}
