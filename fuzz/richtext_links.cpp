// Rich text from the server with links allowed: every link in it is touched, so that its
// payload (an id, then a script) goes through the interpreter over a running scene. No
// crash, no over-read, and nothing left in the tracked allocator once the scene is gone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Common/CommonModalLayer.h"
#include "FuzzSupport.h"
#include "Tlv/Tlv.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Ref.h"
#include "eng/Scene.h"
#include "gui/RichText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;  // a message box takes at most 0xFFFF bytes
    eng::Scene* scene = fuzzsupport::startScene();
    CommonModalLayer::commonWinId = 0;
    scene->addChild(eng::Node::create(), 0, CommonModalLayer::createNewCommonWinId());

    auto* markup = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(markup, data, size);
    eng::RefPtr<RichText> text(RichText::create(markup, static_cast<int>(size)));
    std::free(markup);  // the text keeps its own copy
    if (text) {
        text->setLinksAllowed(true);
        text->setWidth(480);
        text->setPosition(0, 0);
        scene->addChild(text.get());
        eng::headless::step();
        // Where each link's first node lies, taken before any script may lay the text out
        // again or remove it.
        std::vector<eng::Vec2> taps;
        for (const ActionNode& link : text->getLinks())
            if (!link.nodes.empty()) {
                const eng::Node* n = link.nodes.front();
                taps.push_back(text->convertToWorldSpace(n->getPosition() + eng::Vec2(n->getContentSize().width / 2, 0)));
            }
        for (const eng::Vec2& at : taps) {
            eng::headless::tap(at);
            eng::headless::step();
        }
    }
    text = nullptr;
    init_svrctrl();
    fuzzsupport::endInput();
    return 0;
}
