// The shop panel's purchase and the tab request without a main role, on the frames that reach
// the server (every request's frame is checked with the message table's).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/NetManager.h"
#include "Net/velmora_chat.h"
#include "Net/velmora_friend.h"
#include "Net/velmora_gang.h"
#include "Net/velmora_msgqueue.h"
#include "Net/velmora_roleinfo.h"
#include "Net/velmora_shop.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/WireBytes.h"

namespace {
using support::WireBytes;

// The 24-byte body that all purchase messages share; only the code in front of it differs.
std::string six(int a, int b, int c, int d, int e, int f) {
    return WireBytes().i32(a).i32(b).i32(c).i32(d).i32(e).i32(f).str();
}

// The shop panel's buy button: the message by shop type, 1 in third place.
struct BuyCase {
    int shopType;
    unsigned code;
};
// Types 1, 2 and 3 have a message of their own. The values 4, 0 and -1 stand for the rest, above
// and below that range, which all go out as 0x1C13.
const BuyCase kBuys[] = {{1, 0x1C09}, {2, 0x1C21}, {3, 0x1C25}, {4, 0x1C13}, {0, 0x1C13}, {-1, 0x1C13}};

class SocialSenders : public ::testing::Test {
protected:
    void SetUp() override {
        me = new VelmoraRole();  // autoreleased; the global state keeps it
        me->roleId = 77;
        me->mapId = 12;
        GlobalData::setMainRole(me);
        GlobalData::setCurLine(2);
        velmora_shopList.version = 31;
        NetManager::g_connect("127.0.0.1", peer.port());
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    void TearDown() override {
        NetManager::g_close();
        GlobalData::freeMainRole();
    }
    // Runs the sends in order and returns all frames the peer has received so far. Frame i matches
    // send i only if nothing was sent earlier in the test.
    std::vector<std::string> sendAll(const std::vector<std::function<int()>>& sends) {
        for (auto& s : sends) EXPECT_EQ(s(), 0);
        EXPECT_TRUE(peer.waitForFrames(sends.size()));
        return peer.frames();
    }
    VelmoraRole* me = nullptr;
    LoopbackPeer peer;
};
} // namespace

TEST_F(SocialSenders, ThePurchasePicksItsMessageByShopType) {
    VelmoraShopItemSt item{};
    item.id = 501;
    item.equipLevel = 3;
    velmora_shopData.version = 9;
    velmora_shopData.objType = 6;
    std::vector<std::function<int()>> sends;
    for (const BuyCase& b : kBuys) {
        sends.push_back([b, item] {
            // Set inside the lambda because the sends run after this loop. Set in the loop body
            // instead, the type would be -1, the last one, for all six.
            velmora_shopData.shopType = static_cast<int8_t>(b.shopType);
            return velmora_send_buy(item, 77);
        });
    }
    auto frames = sendAll(sends);
    ASSERT_EQ(frames.size(), std::size(kBuys));
    for (size_t i = 0; i < std::size(kBuys); ++i) {
        SCOPED_TRACE(kBuys[i].shopType);
        // Length 28 is code, hall word and six ints: shop version 9, role 77, the fixed 1, object
        // type 6, item 501 and its equip level 3.
        std::string expected = WireBytes().i32(28).u16(static_cast<int>(kBuys[i].code)).u16(0).str() +
                               six(9, 77, 1, 6, 501, 3);
        EXPECT_TRUE(frames[i] == expected);
    }
}

TEST_F(SocialSenders, WithoutAMainRoleNoTabIsAskedFor) {
    GlobalData::freeMainRole();
    EXPECT_EQ(velmora_send_13_4(2), -1);
    // Sent on the same connection, so a tab request that had slipped out would arrive first and
    // take place 0.
    ASSERT_EQ(velmora_send_6_2(1), 0);  // a marker behind it
    ASSERT_TRUE(peer.waitForFrames(1));
    support::pumpFor(120);
    ASSERT_EQ(peer.frames().size(), 1u);
    // Offset 4 is the code, 0x1503, which identifies the only frame as the marker.
    EXPECT_EQ(peer.frames()[0].substr(4, 2), "\x15\x03");
}
