// The interpreter on arbitrary scripts over a running scene with a few popups and server
// windows: no crash, no over-read, and nothing left in the tracked allocator afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/CommonModalLayer.h"
#include "Tlv/Tlv.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (eng::setLogSink([](std::string_view) {}), true);
    (void)quiet;
    eng::Director* d = eng::Director::getInstance();
    eng::Scene* scene = eng::Scene::create();
    d->runWithScene(scene);
    CommonModalLayer::commonWinId = 0;
    for (int i = 0; i < 3; ++i) scene->addChild(eng::Node::create(), 0, CommonModalLayer::createNewCommonWinId());
    scene->addChild(eng::Node::create(), 0, 1013);
    init_svrctrl();

    // A copy of exactly the script, so that any read past it is caught.
    auto* script = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(script, data, size);
    start_svrctrl(script, static_cast<long>(size));
    std::free(script);

    eng::headless::stepFrames(2);
    d->reset();
    CommonModalLayer::commonWinId = 0;
    // Nothing may stay recorded and no free may have missed: the report is its two headings.
    eng::LogCapture capture;
    velmora_showMemLeak();
    if (capture.lines().size() != 2) std::abort();
    return 0;
}
