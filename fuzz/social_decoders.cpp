// The decoders of the contact, private message, chat, shop, role information and gang
// messages on arbitrary bodies. The first byte picks the decoder (its top bit has the hall
// word refused); the stores and panels are torn down after every input, and nothing that a
// decoder allocated may be left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "Net/velmora_chat.h"
#include "Net/velmora_friend.h"
#include "Net/velmora_gang.h"
#include "Net/velmora_msgqueue.h"
#include "Net/velmora_protocal.h"
#include "Net/velmora_roleinfo.h"
#include "Net/velmora_shop.h"
#include "eng/Director.h"
#include "eng/Scene.h"

namespace {
constexpr int kDecoders = 25;

void decode(int which, const char* body, long n) {
    switch (which) {
    case 0: velmora_receive_10_1(body, n); break;
    case 1: velmora_receive_10_2(body, n); break;
    case 2: velmora_receive_10_11(body, n); break;
    case 3: velmora_receive_10_12(body, n); break;
    case 4: velmora_receive_10_13(body, n); break;
    case 5: velmora_receive_10_16(body, n); break;
    case 6: velmora_receive_10_4(body, n); break;
    case 7: velmora_receive_10_20(body, n); break;
    case 8: velmora_receive_11_2(body, n); break;
    case 9: {
        Velmora_Protocal_11_1 r{};
        velmora_receive_11_1(body, n, &r);
        VELMORA_FREE(r.name);
        VELMORA_FREE(r.text);
        break;
    }
    case 10: {
        Velmora_Protocal_11_7 r{};
        velmora_receive_11_7(body, n, &r);
        VELMORA_FREE(r.name);
        VELMORA_FREE(r.text);
        VELMORA_FREE(r.voice);
        break;
    }
    case 11: velmora_receive_13_3(body, n); break;
    case 12: velmora_receive_13_35(body, n); break;
    case 13: velmora_receive_13_4(body, n); break;
    case 14: velmora_receive_13_5(body, n); break;
    case 15: { Velmora_Protocal_19_1 r; if (velmora_receive_19_1(body, n, &r) == 0) velmora_clear_19_1(&r); break; }
    case 16: { Velmora_Protocal_19_2 r; if (velmora_receive_19_2(body, n, &r) == 0) velmora_clear_19_2(&r); break; }
    case 17: { Velmora_Protocal_19_6 r; if (velmora_receive_19_6(body, n, &r) == 0) velmora_clear_19_6(&r); break; }
    case 18: velmora_receive_6_13(body, n); break;
    case 19: velmora_receive_6_2(body, n); break;
    case 20: { Velmora_Protocal_6_6 r; velmora_receive_6_6(body, n, &r); break; }
    case 21: velmora_receive_15_2(body, n); break;
    case 22: velmora_receive_15_12(body, n); break;
    case 23: { Velmora_Protocal_15_4 r; if (velmora_receive_15_4(body, n, &r) == 0) velmora_clear_15_4(&r); break; }
    default: { Velmora_Protocal_15_10 r; if (velmora_receive_15_10(body, n, &r) == 0) velmora_clear_15_10(&r); break; }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzzsupport::setUpOnce();
    // Panels that a message opens go on a running scene.
    eng::Director::getInstance()->runWithScene(eng::Scene::create());
    size_t len = size - 1;
    auto* body = static_cast<char*>(std::malloc(len ? len : 1));
    if (len) std::memcpy(body, data + 1, len);
    zqSetHallStatRefused((data[0] & 0x80) != 0);
    decode((data[0] & 0x7F) % kDecoders, body, static_cast<long>(len));
    std::free(body);
    // The reset empties every store (their reset hooks) and destroys the panels.
    fuzzsupport::endInput();
    return 0;
}
