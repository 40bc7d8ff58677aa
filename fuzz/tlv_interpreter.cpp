// The interpreter on arbitrary scripts over a running scene with a few popups and server
// windows: no crash, no over-read, and nothing left in the tracked allocator afterwards.
// A message box the script opened has its buttons pressed, so that the scripts behind them
// run too, re-entering the interpreter from a button of a box that goes away.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "Common/CommonModalLayer.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_msgbox.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Scene.h"

namespace {
// Taps the middle of the current box's button of that name, once its pop-in has ended.
void pressBoxButton(const char* name) {
    eng::headless::advance(0.4f);
    Tlv_msgbox* box = Tlv_msgbox::curMsgbox;
    if (!box) return;
    std::function<eng::Node*(eng::Node*)> find = [&](eng::Node* at) -> eng::Node* {
        if (at->getName() == name) return at;
        for (eng::Node* c : at->getChildren())
            if (eng::Node* f = find(c)) return f;
        return nullptr;
    };
    eng::Node* b = find(box);
    if (!b) return;
    const eng::Size& s = b->getContentSize();
    eng::headless::tap(b->convertToWorldSpace(eng::Vec2(s.width / 2, s.height / 2)));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        eng::setLogSink([](std::string_view) {});
        // Without its pictures a box has no buttons, and without fonts its text is not laid out.
        eng::FileUtils::getInstance()->setSearchPaths({VELMORA_FIXTURES "/tlv/", VELMORA_FIXTURES "/gui/"});
        return true;
    }();
    (void)ready;
    eng::Director* d = eng::Director::getInstance();
    eng::Scene* scene = eng::Scene::create();
    d->runWithScene(scene);
    CommonModalLayer::commonWinId = 0;
    for (int i = 0; i < 3; ++i) scene->addChild(eng::Node::create(), 0, CommonModalLayer::createNewCommonWinId());
    scene->addChild(eng::Node::create(), 0, 1013);
    // Nodes that the status display's buttons carry, so that item 40 opens a guide on one.
    for (int id : {1110, 1111, 1112, 1500, 1501, 1502, 1503, 1504, 1505}) {
        eng::Node* n = eng::Node::create();
        n->setNodeId(id);
        n->setContentSize(eng::Size(64, 48));
        n->setPosition(static_cast<float>(id % 100) * 8.0f, 200);
        scene->addChild(n, 0);
    }
    init_svrctrl();

    // A copy of exactly the script, so that any read past it is caught.
    auto* script = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(script, data, size);
    start_svrctrl(script, static_cast<long>(size));
    std::free(script);

    eng::headless::stepFrames(2);
    // OK on the box the script left, Cancel on the one its script left, and so on.
    for (int i = 0; i < 4 && Tlv_msgbox::curMsgbox; ++i) pressBoxButton(i % 2 ? "cancel" : "ok");
    d->reset();
    CommonModalLayer::commonWinId = 0;
    // Nothing may stay recorded and no free may have missed: the report is its two headings.
    eng::LogCapture capture;
    velmora_showMemLeak();
    if (capture.lines().size() != 2) std::abort();
    return 0;
}
