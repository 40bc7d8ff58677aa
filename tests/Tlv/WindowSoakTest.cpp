// Every window kind opened and closed many times: the popup stack comes back to its empty
// top and nothing stays tracked.
#include <gtest/gtest.h>

#include "TlvWindowTestSupport.h"
#include "support/AllocationReport.h"

using namespace tlvtest;

namespace {

class WindowSoak : public WindowTest {};

// Each round runs an open script and then a close script, and the scene's child count must go 0,
// 1, 0. Checking for exactly 1 also shows that no earlier window is still there.
TEST_F(WindowSoak, EachKindOpenedAndClosedAThousandTimesLeavesNothing) {
    // Two {id, text, script} entries in the layout of entries(). The '\x02' put before rows is
    // their count, so the two must change together.
    const std::string rows = s32(1) + str16("a") + str32(addData("A")) + s32(2) + str16("b") + str32("");
    const struct {
        const char* kind;
        std::string item;
    } kinds[] = {
        {"text", item(7, "\x01" + s32(0) + s32(300) + s32(200) + str16("OK") + str16("NO") + str16("t") +
                             str16("body") + str32(addData("O")) + str32(""))},
        {"list", item(7, "\x02" + s32(0) + s32(0) + s32(0) + str16("") + str16("") + str16("title") + str16("") +
                             str32(addData("K")) + str32("") + '\x02' + rows)},
        {"input", item(9, str16("OK") + str16("NO") + str16("p") + s32(4) + str32(item(3, "")) + str32(""))},
        {"menu", item(17, std::string(1, '\0') + '\x02' + rows)},
        {"strip", item(23, str16("npc1") + str16("") + str16("") + str16("") + str16("hello") + str32(addData("T")) +
                               str32(""))},
        {"NPC option", item(39, s32(0) + s32(0) + s32(0) + str16("hi") + str16("there") + str32(addData("K")) +
                                    str16("npc1") + '\x02' + rows)},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        for (int i = 0; i < 1000; ++i) {
            run(k.item);
            ASSERT_EQ(scene->getChildrenCount(), 1u);
            // Rounds 0, 100, up to 900 run a frame with the window open; the other 990 close it
            // before any frame has run.
            if (i % 100 == 0) eng::headless::step();
            run(closeWin(0));
            ASSERT_EQ(scene->getChildrenCount(), 0u);
        }
        eng::headless::step();
        // Read before init_svrctrl, so the value shows what the closes left and not what the reset
        // set.
        EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10000);
        init_svrctrl();
        test_support::expectEmptyAllocationReport();
    }
}

} // namespace
