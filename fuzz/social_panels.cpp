// Contact, private message, notification, chat and player-details frames in any order and
// with any bodies, through the dispatcher, while the friends panel, a private-message
// window, the chat window, a chat strip and whatever they open are on screen, with taps in
// between. Each frame is a selector byte, a 16-bit length and that many body bytes; a tap
// is a selector with the top bit set and two bytes of position. Nothing may crash, and
// nothing may be left in the tracked allocator once the scene is gone.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "Net/velmora_chat.h"
#include "Net/velmora_friend.h"
#include "Net/velmora_msgParse.h"
#include "Net/velmora_msgqueue.h"
#include "Scene/ChatLayer.h"
#include "Scene/ChatPanel.h"
#include "Scene/FriendLayer.h"
#include "Scene/MsgLayer.h"
#include "Tlv/Tlv.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Scene.h"

namespace {
constexpr unsigned short kCodes[] = {0x1902, 0x1904, 0x1916, 0x1918, 0x191A, 0x1920,
                                     0x1908, 0x1928, 0x1A04, 0x151A, 0x0001};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    eng::Scene* scene = fuzzsupport::startScene();
    velmora_chat_init();
    velmora_msgqueue_init();
    velmora_friend_init();
    for (eng::Node* panel : {static_cast<eng::Node*>(FriendLayer::create()),
                             static_cast<eng::Node*>(MsgLayer::create(9, 1, "友")),
                             static_cast<eng::Node*>(ChatPanel::create()), static_cast<eng::Node*>(ChatLayer::create())})
        if (panel) scene->addChild(panel);
    eng::headless::step();

    size_t at = 0;
    while (at + 3 <= size) {
        uint8_t selector = data[at];
        if (selector & 0x80) {
            eng::headless::tap(eng::Vec2(data[at + 1] * 960.f / 256, data[at + 2] * 540.f / 256));
            eng::headless::step();
            at += 3;
            continue;
        }
        size_t len = static_cast<size_t>(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        if (len > size - at) len = size - at;
        unsigned short code = kCodes[selector % (sizeof kCodes / sizeof kCodes[0])];
        velmora_msgParse(code, reinterpret_cast<const char*>(data + at), static_cast<long>(len));
        at += len;
        eng::headless::step();
    }

    eng::Director::getInstance()->reset();
    velmora_chat_deinit();
    velmora_msgqueue_deinit();
    velmora_friend_deinit();
    init_svrctrl();
    fuzzsupport::endInput();
    return 0;
}
