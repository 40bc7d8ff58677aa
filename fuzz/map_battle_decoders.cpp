// Every decoder of the map-presence, battle, NPC, item and reserved messages on random
// bodies: the first byte picks the decoder, the rest is the body. No crash, no read past
// the body, and once the record is cleared nothing tracked is left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/GlobalData.h"
#include "FuzzSupport.h"
#include "Net/velmora_battle.h"
#include "Net/velmora_item.h"
#include "Net/velmora_map.h"
#include "Net/velmora_npc.h"
#include "Net/velmora_reserved.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"

namespace {
template <class Record, class Decode, class Clear>
void run(const char* body, long len, Decode decode, Clear clear) {
    Record r{};
    if (decode(body, len, &r) == 0) clear(&r);
}

void decodeOne(unsigned selector, const char* body, long len) {
    switch (selector % 22) {
    case 0: run<Velmora_Protocal_2_2>(body, len, velmora_receive_2_2, velmora_clear_2_2); break;
    case 1: run<Velmora_Protocal_2_3>(body, len, velmora_receive_2_3, velmora_clear_2_3); break;
    case 2: run<Velmora_Protocal_2_8>(body, len, velmora_receive_2_8, velmora_clear_2_8); break;
    case 3: run<Velmora_Protocal_3_1>(body, len, velmora_receive_3_1, velmora_clear_3_1); break;
    case 4: run<Velmora_Protocal_3_3>(body, len, velmora_receive_3_3, velmora_clear_3_3); break;
    case 5: run<Velmora_Protocal_3_12>(body, len, velmora_receive_3_12, velmora_clear_3_12); break;
    case 6: run<Velmora_Protocal_3_13>(body, len, velmora_receive_3_13, velmora_clear_3_13); break;
    case 7: {
        // A count from the body, an array of that many, the changes from the next byte on.
        if (len < 1) return;
        auto count = static_cast<int8_t>(body[0]);
        Velmora_RoundState list[128] = {};
        int offset = 1;
        if (unpackBattleActions(body, len, &offset, count, list) == 0)
            for (int i = 0; i < count; ++i) velmora_freeRoundState(list[i]);
        break;
    }
    case 8: run<Velmora_Protocal_4_4>(body, len, velmora_receive_4_4, velmora_clear_4_4); break;
    case 9: run<Velmora_Protocal_4_8>(body, len, velmora_receive_4_8, [](Velmora_Protocal_4_8*) {}); break;
    case 10: run<Velmora_Protocal_4_9>(body, len, velmora_receive_4_9, [](Velmora_Protocal_4_9*) {}); break;
    case 11: run<Velmora_Protocal_4_11>(body, len, velmora_receive_4_11, velmora_clear_4_11); break;
    case 12: run<Velmora_Protocal_4_13>(body, len, velmora_receive_4_13, velmora_clear_4_13); break;
    case 13: velmora_receive_4_14(body, len); break;
    case 14: run<Velmora_Protocal_5_1>(body, len, velmora_receive_5_1, velmora_clear_5_1); break;
    case 15: run<Velmora_Protocal_5_10>(body, len, velmora_receive_5_10, velmora_clear_5_10); break;
    case 16: run<Velmora_Protocal_12_18>(body, len, velmora_receive_12_18, velmora_clear_12_18); break;
    case 17: run<Velmora_Protocal_7_15>(body, len, velmora_receive_7_15, velmora_clear_7_15); break;
    case 18: run<Velmora_Protocal_7_17>(body, len, velmora_receive_7_17, velmora_clear_7_17); break;
    case 19: run<Velmora_Protocal_14_11>(body, len, velmora_receive_14_11, velmora_clear_14_11); break;
    case 20: run<Velmora_Protocal_17_5>(body, len, velmora_receive_17_5, velmora_clear_17_5); break;
    default: {
        run<Velmora_Protocal_17_7>(body, len, velmora_receive_17_7, velmora_clear_17_7);
        run<Velmora_Protocal_18_2>(body, len, velmora_receive_18_2, velmora_clear_18_2);
        break;
    }
    }
}
} // namespace

// Input: the selector byte, then the body. The decoders of 0x1102 and 0x110C read only for
// the map shown (map 12 on line 2).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    if (size < 1) return 0;
    GlobalData::setCurLine(2);
    GameScene* scene = GameScene::create();
    scene->retain();
    scene->getMapLayer()->initWithParam(12, 1, 0, 0, nullptr, 0, 0, nullptr);
    size_t len = size - 1;
    auto* body = static_cast<char*>(std::malloc(len ? len : 1));  // exactly the body: reads past it are caught
    if (len) std::memcpy(body, data + 1, len);
    decodeOne(data[0], body, static_cast<long>(len));
    std::free(body);
    scene->release();
    fuzzsupport::endInput();
    return 0;
}
