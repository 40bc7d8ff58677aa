// The actions and the packer: the bytes of every item, and who frees what.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Tlv/TlvPacker.h"
#include "Tlv/Tlv_addData.h"
#include "Tlv/Tlv_addEditBox.h"
#include "Tlv/Tlv_callFunCode.h"
#include "Tlv/Tlv_clearData.h"
#include "Tlv/Tlv_closeWin.h"
#include "Tlv/Tlv_exitGame.h"
#include "Tlv/Tlv_sendData.h"
#include "TlvTestSupport.h"
#include "eng/Log.h"
#include "eng/Ref.h"

using namespace tlvtest;

namespace {

// Takes ints so that bytes above 127, such as 0xF5, need no cast in the tables. The bytes are
// appended one at a time, so zero bytes stay in the result.
std::string hex(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

// Asks for the bytes before the length and frees the buffer, which belongs to the caller. A
// refused item gives a null pointer and so an empty string; its length, -1, is then never cast to
// size_t.
std::string itemOf(Tlv_common& t) {
    char* p = t.getTlvData();
    std::string s = p ? std::string(p, static_cast<size_t>(t.getTlvDatalen())) : std::string();
    VELMORA_FREE(p);
    return s;
}

struct ItemCase {
    const char* name;
    // A function, so that the action is built and destroyed inside the loop, under the trace that
    // names its row.
    std::function<std::string()> build;
    std::string bytes;
};

// Items are a 2-byte tag, a 4-byte value length and the value, high byte first. Closing window
// 1013 gives tag 1, length 4 and the value 0x000003F5, which is 1013.
TEST(ScriptActions, EachActionYieldsItsItemBytes) {
    const std::vector<ItemCase> cases = {
        {"close window 1013", [] { Tlv_closeWin a; a.setWinId(1013); return itemOf(a); },
         hex({0, 1, 0, 0, 0, 4, 0, 0, 3, 0xF5})},
        {"close the top popup", [] { Tlv_closeWin a; return itemOf(a); }, hex({0, 1, 0, 0, 0, 4, 0, 0, 0, 0})},
        {"add a 2-byte integer", [] { Tlv_addData a(0x1234, 2); return itemOf(a); },
         hex({0, 2, 0, 0, 0, 4, 0, 2, 0x12, 0x34})},
        {"add -1 as one byte", [] { Tlv_addData a(-1, 1); return itemOf(a); }, hex({0, 2, 0, 0, 0, 3, 0, 1, 0xFF})},
        {"add a 4-byte integer", [] { Tlv_addData a; a.addData(7, 4); return itemOf(a); },
         hex({0, 2, 0, 0, 0, 6, 0, 4, 0, 0, 0, 7})},
        {"an integer of 3 bytes appends nothing", [] { Tlv_addData a(5, 3); return itemOf(a); },
         hex({0, 2, 0, 0, 0, 5, 0, 0, 0, 0, 0})},
        {"add a byte run", [] { Tlv_addData a("abc", 3); return itemOf(a); },
         hex({0, 2, 0, 0, 0, 5, 0, 3, 'a', 'b', 'c'})},
        {"a run of 64 KiB is refused", [] {
             // 0x10000 is one more than a 2-byte count can hold. The refused item contributes no
             // bytes, so the row's result is just the length -1 as text.
             static std::string big(0x10000, 'b');
             Tlv_addData a(big.data(), static_cast<int>(big.size()));
             return itemOf(a) + std::to_string(a.getTlvDatalen());
         }, "-1"},
        {"edit box", [] { Tlv_addEditBox a; return itemOf(a); }, hex({0, 3, 0, 0, 0, 0})},
        {"send under 0x1301", [] { Tlv_sendData a(0x1301); return itemOf(a); },
         hex({0, 10, 0, 0, 0, 4, 0x13, 0x01, 0, 0})},
        {"clear", [] { Tlv_clearData a; return itemOf(a); }, hex({0, 11, 0, 0, 0, 0})},
        {"exit game", [] { eng::RefPtr<Tlv_exitGame> a(new Tlv_exitGame()); return itemOf(*a.get()); },
         hex({0, 12, 0, 0, 0, 0})},
        {"local function 0x20003", [] { Tlv_callFunCode a(0x20003, 0, 0, 0, 0, 0); return itemOf(a); },
         hex({0, 0x15, 0, 0, 0, 0x18, 0, 2, 0, 3}) + std::string(20, '\0')},
        {"local function with its five values in order", [] { Tlv_callFunCode a(0x10005, 1, 2, 3, 4, -1); return itemOf(a); },
         hex({0, 0x15, 0, 0, 0, 0x18, 0, 1, 0, 5, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0xff, 0xff, 0xff, 0xff})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.build(), c.bytes);
    }
    // The exit action is reference counted and leaves a reference in the pool; draining drops it
    // before a later test counts live objects.
    eng::AutoreleasePool::instance().drain();
}

TEST(ScriptPacker, ConcatenatesItemsInOrder) {
    TlvPacker packer;
    EXPECT_EQ(packer.getTlvData(), nullptr);
    EXPECT_EQ(packer.getTlvDatalen(), 0);
    packer.addTlv(new Tlv_clearData());
    packer.addTlv(new Tlv_addData(7, 4));
    packer.addTlv(new Tlv_sendData(0x1301));
    char* script = packer.getTlvData();
    // 6 bytes for the clear item, 6 + 2 + 4 for the integer with its count, and 6 + 4 for the send
    // item: 28.
    ASSERT_EQ(packer.getTlvDatalen(), 28);
    EXPECT_EQ(std::string(script, 28), hex({0, 0x0B, 0, 0, 0, 0, 0, 2, 0, 0, 0, 6, 0, 4, 0, 0, 0, 7,
                                            0, 0x0A, 0, 0, 0, 4, 0x13, 0x01, 0, 0}));
    VELMORA_FREE(script);
}

TEST(ScriptPacker, AnEntryThatCannotBeBuiltSpoilsTheScript) {
    static std::string big(0x10000, 'b');
    TlvPacker packer;
    packer.addTlv(new Tlv_clearData());
    packer.addTlv(new Tlv_addData(big.data(), static_cast<int>(big.size())));
    packer.addTlv(new Tlv_sendData(0x1301));
    eng::LogCapture log;
    // One refused entry empties the whole script, although the entries before and after it can be
    // built. A script with a hole in it is never handed out.
    EXPECT_EQ(packer.getTlvDatalen(), 0);
    EXPECT_EQ(packer.getTlvData(), nullptr);
    EXPECT_TRUE(log.contains("script refused"));
}

// Counts its live objects. The destructor overrides a virtual one, so a delete through a base
// pointer is counted too.
struct Counted : Tlv_addData {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
};

TEST(ScriptPacker, DisposesOfEachEntryByItsKind) {
    // Taken as a baseline, because the count covers reference-counted objects from outside this
    // test as well.
    size_t before = eng::Ref::liveCount();
    {
        TlvPacker packer;
        packer.addTlv(new Counted());
        packer.addTlv(new Counted());
        packer.addTlv(new Tlv_exitGame());  // reference counted: retained here, autoreleased by itself
        // Draining while the packer lives drops the action's own pool reference. The one object
        // still alive afterwards is held by the packer's reference alone.
        eng::AutoreleasePool::instance().drain();
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_EQ(eng::Ref::liveCount(), before + 1);
    }
    // The end of the scope ran the packer's destructor: plain entries are deleted, the counted one
    // is released, and no reference is given back twice.
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(eng::Ref::liveCount(), before);
    EXPECT_EQ(eng::Ref::overReleases(), 0);
}

class BuiltScripts : public ScriptTest {};

// The 3-byte integer is written with a count of 0 followed by three zero bytes. The interpreter
// appends nothing for it, yet steps over all 5 value bytes by the item's length, so the next item
// is read from its proper start.
TEST_F(BuiltScripts, AnIntegerOfOddWidthAppendsNothingWhenRun) {
    Tlv_addData odd(5, 3), even(9, 2);
    std::string s = itemOf(odd) + itemOf(even);
    run(s);
    EXPECT_EQ(sendBuffer(), hex({0, 9}));
}

} // namespace
