// NPCs, tasks, items, pets and storage on the wire: the requests, the NPC task marks, the
// inventory grid update and its merge into the inventory's list, and the list decoders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapBattleFixture.h"
#include "Model/VelmoraNpcRole.h"
#include "Net/velmora_item.h"
#include "Net/velmora_npc.h"
#include "Scene/PackageLayer.h"

using namespace mapfixture;
using support::WireBytes;

namespace {
// The helpers in this namespace write fields in the order the decoders read them. A cell is four
// 16-bit values, the text with its length, then the count: 12 bytes plus the text.
std::string grid(int id, int flags, const std::string& info, int count = 1) {
    return WireBytes().u16(id).u16(flags).u16(0x18).u16(321).str16(info).u16(count);
}
// The leading count always matches the cells given, so a test that needs a wrong count builds its
// body by hand.
std::string grids(const std::vector<std::string>& cells) {
    WireBytes w;
    w.u16(static_cast<int>(cells.size()));
    for (auto& c : cells) w.raw(c);
    return w;
}
struct Cell {
    int id, flags;
    std::string info;
};
// Copies the shared list in chain order, so a test can check positions as well as contents.
std::vector<Cell> listed() {
    std::vector<Cell> v;
    // The text is taken by infoLen, not up to a zero byte, and a null pointer becomes "(null)" so
    // that it can't pass for an empty text.
    for (const VelmoraPackageGridSt* g = PackageLayer::getPackageGrids(); g; g = g->next)
        v.push_back({g->gridId, g->flags, g->info ? std::string(g->info, g->infoLen) : "(null)"});
    return v;
}
std::string entry3(int id) { return WireBytes().i32(id).str8("a").str8("b").str8("c").i32(7).u16(1).u16(2); }
std::string entry2(int id) { return WireBytes().i32(id).str8("a").str8("b").i32(7).u16(1).u16(2); }
// The numbers rise with their index, so a field read one place off shows up: values[15] must be
// 115 and shorts[11] must be 11.
std::string pet(int id, int items) {
    WireBytes w;
    w.i32(id).str8("p1").str8("p2").str16("p3").i32(1).i32(2).u8(3);
    for (int i = 0; i < 16; ++i) w.i32(100 + i);
    w.u8(items);
    for (int i = 0; i < items; ++i) w.str8("item").u8(i);
    for (int i = 0; i < 12; ++i) w.u16(i);
    return w;
}

class NpcItemMessages : public OnMap {
protected:
    // The grid list is reached through static functions and outlives a test, so cells left here
    // would show up in the next one.
    void TearDown() override {
        PackageLayer::freePackageGrids();
        OnMap::TearDown();
    }
};
} // namespace

TEST_F(NpcItemMessages, TaskMarksReachTheNpcsOnTheMapOnly) {
    auto* a = new VelmoraNpcRole;
    a->roleId = 70;
    roles()->addNpc(a);
    auto* b = new VelmoraNpcRole;
    b->roleId = 71;
    // State 1 is set before the message arrives, so the later change to 3 is seen to come from the
    // wire.
    b->taskState = 1;
    roles()->addNpc(b);
    ASSERT_EQ(b->getTaskIcon(), "gui/fh_gt.png");

    // Three marks of a 32-bit id and a state byte. Id 99 matches no NPC and sits in the middle, so
    // 71 is reached only if the unknown id is skipped.
    parse(0x131C, WireBytes().u16(3).i32(70).u8(2).i32(99).u8(1).i32(71).u8(3));
    EXPECT_EQ(a->taskState, 2);
    EXPECT_EQ(a->getTaskIcon(), "gui/fh_wh.png");
    EXPECT_EQ(b->taskState, 3) << "an NPC not on the map does not stop the others";
    EXPECT_EQ(b->getTaskIcon(), "");
    EXPECT_EQ(b->getChildByTag(VelmoraNpcRole::kTaskIconTag), nullptr) << "state 3 removes the icon";

    {
        FailingHeap heap(100);
        EXPECT_EQ(velmora_receive_4_14(WireBytes().u16(0).str().data(), 2), 0);
        EXPECT_EQ(FailingHeap::asked, 0) << "count 0 allocates nothing";
    }
    // The second mark has its id but no state byte. The first is complete and would set NPC 70 to
    // 1, so its staying at 2 shows that nothing is applied before the whole list has been read.
    std::string cut = WireBytes().u16(2).i32(70).u8(1).i32(71);
    EXPECT_EQ(velmora_receive_4_14(cut.data(), static_cast<long>(cut.size())), -1);
    EXPECT_EQ(a->taskState, 2) << "a list cut short changes no mark";
}

TEST_F(NpcItemMessages, GridUpdateMergesByGridIdReplacingInPlaceAndAppending) {
    parse(0x1402, grids({grid(100, 2, "sword"), grid(101, 3, "")}));
    // The order differs from the first message on purpose: 101 and 100 keep their old places and
    // only 159 goes to the end. Flags 0 overwrite cell 100 but do not remove it.
    parse(0x1402, grids({grid(101, 2, "shield"), grid(159, 1, "ring"), grid(100, 0, "gone")}));
    auto cells = listed();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].id, 100);
    EXPECT_EQ(cells[0].info, "gone");
    EXPECT_EQ(cells[0].flags, 0);
    EXPECT_EQ(cells[1].id, 101);
    EXPECT_EQ(cells[1].info, "shield");
    EXPECT_EQ(cells[2].id, 159);
    EXPECT_EQ(cells[2].info, "ring");

    // Each body must leave the three merged cells as they are. In the cut one, the count and cell
    // 102 take 2 + 15 bytes, so 25 bytes end after the four leading numbers of cell 103. Cell 102
    // is whole, yet must not be merged either.
    struct Case {
        const char* name;
        std::string body;
    } unchanged[] = {
        {"count 0", grids({})},
        {"negative count", WireBytes().u16(-1)},
        {"cut in the second cell", grids({grid(102, 1, "new"), grid(103, 1, "x")}).substr(0, 25)},
        {"count beyond the body", WireBytes().u16(500).raw(grid(104, 1, "x"))},
    };
    for (auto& c : unchanged) {
        parse(0x1402, c.body);
        EXPECT_EQ(listed().size(), 3u) << c.name;
        EXPECT_EQ(listed()[0].info, "gone") << c.name;
    }
    PackageLayer::freePackageGrids();
    EXPECT_EQ(PackageLayer::getPackageGrids(), nullptr);
    PackageLayer::freePackageGrids();  // an empty list: nothing to do
}

TEST_F(NpcItemMessages, GridCellsDecodeTheirFieldsAnEmptyInfoAsAnEmptyText) {
    // The negative flags and count check that these 16-bit fields are read as signed: 0xFFFF must
    // come back as -1, not 65535.
    std::string body = grids({grid(120, 3, "", 7), grid(121, -1, "info", -2)});
    Velmora_Protocal_5_1 r{};
    ASSERT_EQ(velmora_receive_5_1(body.data(), static_cast<long>(body.size()), &r), 0);
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.grids[0].gridId, 120);
    EXPECT_EQ(r.grids[0].usage, 0x18);
    EXPECT_EQ(r.grids[0].picture, 321);
    EXPECT_EQ(r.grids[0].infoLen, 0);
    ASSERT_NE(r.grids[0].info, nullptr);
    EXPECT_STREQ(r.grids[0].info, "");
    EXPECT_EQ(r.grids[0].count, 7);
    EXPECT_EQ(r.grids[1].flags, -1);
    EXPECT_EQ(r.grids[1].count, -2);
    EXPECT_EQ(r.grids[1].next, nullptr);
    // The same r is decoded into again below, so its first cells are released before their
    // pointers are overwritten.
    velmora_clear_5_1(&r);

    // The text length of an inventory cell is unsigned: 40,000 bytes arrive whole.
    const std::string longInfo(40000, 'i');
    // Read as a signed 16-bit number, 40000 would become -25536.
    body = grids({grid(122, 1, longInfo)});
    ASSERT_EQ(velmora_receive_5_1(body.data(), static_cast<long>(body.size()), &r), 0);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.grids[0].infoLen, 40000);
    // Building the string from the bare pointer also needs a zero byte right after the text.
    EXPECT_EQ(std::string(r.grids[0].info), longInfo);
    EXPECT_EQ(r.grids[0].count, 1);
    velmora_clear_5_1(&r);

    // Here a 32-bit value comes before the cell count; it is kept unsigned, so -1 reads back as
    // 0xFFFFFFFF.
    std::string stored = WireBytes().i32(-1).u16(1).raw(grid(130, 2, "kept"));
    Velmora_Protocal_12_18 s{};
    ASSERT_EQ(velmora_receive_12_18(stored.data(), static_cast<long>(stored.size()), &s), 0);
    EXPECT_EQ(s.first, 0xFFFFFFFFu);
    EXPECT_EQ(s.grids[0].gridId, 130);
    EXPECT_EQ(s.grids[0].infoLen, 0) << "a storage cell keeps no text length";
    EXPECT_STREQ(s.grids[0].info, "kept");
    velmora_clear_12_18(&s);
}

TEST_F(NpcItemMessages, PetAndTaskListsDecodeAndCutBodiesLeaveNothing) {
    // The second byte is the pet count. Pet 6 has no items and its items pointer stays null, so
    // itemCount must be checked before items is used.
    std::string pets = WireBytes().u8(1).u8(2).raw(pet(5, 2)).raw(pet(6, 0));
    Velmora_Protocal_5_10 p{};
    ASSERT_EQ(velmora_receive_5_10(pets.data(), static_cast<long>(pets.size()), &p), 0);
    ASSERT_EQ(p.petCount, 2);
    EXPECT_STREQ(p.pets[0].text3, "p3");
    EXPECT_EQ(p.pets[0].values[15], 115);
    ASSERT_EQ(p.pets[0].itemCount, 2);
    EXPECT_EQ(p.pets[0].items[1].value, 1);
    EXPECT_EQ(p.pets[0].shorts[11], 11);
    EXPECT_EQ(p.pets[1].items, nullptr);
    velmora_clear_5_10(&p);

    // Four lists in a row, each with its own count and the third with a shorter entry. A wrong
    // entry size in one would shift those after it, which list4[1] would reveal.
    std::string tasks = WireBytes().u16(1).raw(entry3(1)).u16(1).raw(entry2(2)).u16(1).i32(3).str8("n").str8("m")
                            .u16(2).raw(entry3(4)).raw(entry3(5));
    Velmora_Protocal_4_4 t{};
    ASSERT_EQ(velmora_receive_4_4(tasks.data(), static_cast<long>(tasks.size()), &t), 0);
    EXPECT_STREQ(t.list1[0].text3, "c");
    EXPECT_EQ(t.list2[0].id, 2);
    EXPECT_STREQ(t.list3[0].text2, "m");
    EXPECT_EQ(t.list4[1].id, 5);
    velmora_clear_4_4(&t);

    std::string one = WireBytes().u8(1).i32(2).str8("t").u8(3).raw(entry3(9));
    Velmora_Protocal_4_11 o{};
    ASSERT_EQ(velmora_receive_4_11(one.data(), static_cast<long>(one.size()), &o), 0);
    EXPECT_EQ(o.entry.id, 9);
    velmora_clear_4_11(&o);

    std::string list = WireBytes().u16(2).raw(entry2(1)).raw(entry2(2));
    // Tries every length short of the full body. Only the length passed shrinks while the buffer
    // stays whole, so a decoder that ignored it would return 0 here instead of -1.
    for (size_t n = 0; n < pets.size(); ++n) {
        Velmora_Protocal_5_10 r{};
        EXPECT_EQ(velmora_receive_5_10(pets.data(), static_cast<long>(n), &r), -1) << n;
        EXPECT_EQ(r.pets, nullptr);
    }
    for (size_t n = 0; n < tasks.size(); ++n) {
        Velmora_Protocal_4_4 r{};
        EXPECT_EQ(velmora_receive_4_4(tasks.data(), static_cast<long>(n), &r), -1) << n;
        // A cut in the fourth list comes after three good ones, and even then no pointer may be
        // left for the caller to release.
        EXPECT_TRUE(!r.list1 && !r.list2 && !r.list3 && !r.list4) << n;
    }
    for (size_t n = 0; n < one.size(); ++n) {
        Velmora_Protocal_4_11 r{};
        EXPECT_EQ(velmora_receive_4_11(one.data(), static_cast<long>(n), &r), -1) << n;
        EXPECT_EQ(r.text, nullptr);
    }
    for (size_t n = 0; n < list.size(); ++n) {
        Velmora_Protocal_4_13 r{};
        EXPECT_EQ(velmora_receive_4_13(list.data(), static_cast<long>(n), &r), -1) << n;
    }
    Velmora_Protocal_4_8 two{};
    Velmora_Protocal_4_9 three{};
    // The same eight bytes serve both decoders. The high byte comes first, so -2 is FF FF FF FE:
    // one 32-bit -2 for the first decoder, but the two signed shorts -1 and -2 for the second.
    std::string nums = WireBytes().i32(1).i32(-2);
    EXPECT_EQ(velmora_receive_4_8(nums.data(), 8, &two), 0);
    EXPECT_EQ(two.b, -2);
    EXPECT_EQ(velmora_receive_4_9(nums.data(), 8, &three), 0);
    EXPECT_EQ(three.b, -1);
    EXPECT_EQ(three.c, -2);
    // With seven bytes the last short lacks its second byte.
    EXPECT_EQ(velmora_receive_4_9(nums.data(), 7, &three), -1);
}
