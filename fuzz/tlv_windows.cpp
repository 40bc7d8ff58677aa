// The script windows on arbitrary values: one item of a window kind chosen by the input runs
// on a running scene, a frame passes, a tap lands at a point the input chooses (so rows,
// buttons and the strip run their scripts), a frame passes, every window is closed. No
// crash, no over-read, the popup stack back at its empty top and nothing left tracked.
//
// Input: byte 0 picks the kind, bytes 1 and 2 the tap's x and y, the rest is the value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/CommonModalLayer.h"
#include "FuzzSupport.h"
#include "Tlv/Tlv.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Scene.h"

namespace {

struct Kind {
    uint16_t tag;
    int type;  // the type byte of item 7, or -1 for none
};
constexpr Kind kKinds[] = {{7, 1}, {7, 2}, {9, -1}, {17, -1}, {23, -1}, {39, -1}};

std::string header(uint16_t tag, size_t len) {
    std::string h(6, '\0');
    h[0] = static_cast<char>(tag >> 8);
    h[1] = static_cast<char>(tag);
    for (int i = 0; i < 4; ++i) h[2 + i] = static_cast<char>(len >> (8 * (3 - i)));
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzzsupport::setUpOnce();
        eng::FileUtils::getInstance()->setSearchPaths({VELMORA_FIXTURES "/tlv/", VELMORA_FIXTURES "/gui/"});
        return true;
    }();
    (void)ready;
    if (size < 3) return 0;
    const Kind& kind = kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
    const eng::Vec2 tap(static_cast<float>(data[1]) * 960 / 256, static_cast<float>(data[2]) * 540 / 256);
    std::string value = kind.type >= 0 ? std::string(1, static_cast<char>(kind.type)) : std::string();
    value.append(reinterpret_cast<const char*>(data + 3), size - 3);
    std::string bytes = header(kind.tag, value.size()) + value;

    eng::Director* d = eng::Director::getInstance();
    d->runWithScene(eng::Scene::create());
    VisibleRect::reset();
    CommonModalLayer::commonWinId = 0;
    init_svrctrl();

    // A copy of exactly the item, so that any read past it is caught.
    auto* script = static_cast<char*>(std::malloc(bytes.size()));
    std::memcpy(script, bytes.data(), bytes.size());
    handleSvrCtrlMsg(script, static_cast<long>(bytes.size()));
    std::free(script);

    eng::headless::step();
    eng::headless::tap(tap);
    eng::headless::step();
    closeAllTlv();
    // A window closed out of order leaves its id counted; the close of the top popup discards
    // such ids, and then nothing may be left above the empty top.
    const char closeTop[] = {0, 1, 0, 0, 0, 4, 0, 0, 0, 0};
    handleSvrCtrlMsg(closeTop, sizeof closeTop);
    eng::headless::step();
    if (CommonModalLayer::getTopCommonWinId() != -10000) std::abort();

    init_svrctrl();
    fuzzsupport::endInput();
    CommonModalLayer::commonWinId = 0;
    return 0;
}
