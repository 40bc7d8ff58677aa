// The player details and the gang panels that server messages open, and the role details
// that nothing reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Net/velmora_gang.h"
#include "Net/velmora_msgParse.h"
#include "Net/velmora_protocal.h"
#include "Net/velmora_roleinfo.h"
#include "Scene/FriendInfoLayer.h"
#include "Scene/GangLayer.h"
#include "Scene/GangListLayer.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "support/WireBytes.h"

namespace {
using support::WireBytes;

int parse(unsigned short code, const std::string& body) {
    return velmora_msgParse(code, body.data(), static_cast<long>(body.size()));
}

// Builds the body of 0x151A: fixed numbers, the level, eight more texts in wire order, then a
// 16-bit count and the scripts. Without scripts the count is the last two bytes, which a test
// below uses to replace it.
std::string details(const std::string& level, const std::vector<std::string>& scripts) {
    WireBytes w;
    w.u16(1).i32(2).i32(33).u16(4).str16(level);
    for (const char* t : {"1234", "x", "sect", "gang", "master", "spouse", "title", "mood"}) w.str16(t);
    w.u16(static_cast<int>(scripts.size()));
    for (const std::string& s : scripts) w.u16(9).i32(-5).str16(s);
    return w.str();
}

// Finds the panels of one type among the direct children of the running scene, so a second panel
// opened by mistake would be counted. It needs a running scene, and the pointers it returns are
// not owned.
template <class Panel>
std::vector<Panel*> panelsOnStage() {
    std::vector<Panel*> out;
    for (eng::Node* child : eng::Director::getInstance()->getRunningScene()->getChildren())
        if (auto* p = dynamic_cast<Panel*>(child)) out.push_back(p);
    return out;
}

// Builds the body of 0x1E04. Each of the three lists follows its own one-byte count, so a 0 leaves
// just that byte. Ids follow from the index, such as 101 for the second member, so a test can tell
// the elements apart.
std::string gang(int members, int skills, int entries, const std::string& notice = "notice") {
    WireBytes w;
    w.u16(0).i32(1).i32(2).str8("Wolves").str8("3").u16(12).u16(40).i32(5).i32(6).str16(notice).str16("Boss");
    w.u16(7).u8(members);
    for (int i = 0; i < members; ++i) w.i32(100 + i).u16(1).u8(2).str8("m").str8("r").i32(3).i32(4);
    w.u8(skills);
    for (int i = 0; i < skills; ++i) w.i32(i).str8("s").str8("t").str8("u").i32(9);
    w.u8(entries);
    for (int i = 0; i < entries; ++i) w.i32(i).u16(1).str8("e").i32(2);
    return w.str();
}

// With the default of -1 the count is the true number of names. Another value is written as it
// stands, which lets a test announce more gangs than the body contains.
std::string gangList(const std::vector<std::string>& names, int count = -1) {
    WireBytes w;
    w.u16(0).i32(1).i32(2).u8(count >= 0 ? count : static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        w.i32(static_cast<int>(i) + 1).str8(names[i]).str8("2").i32(10).i32(50).i32(7).i32(8).str16("hello");
    return w.str();
}

class PanelMessages : public ::testing::Test {
protected:
    // The panels are looked up in the running scene, so a scene is set and the engine stepped once
    // before the first message arrives.
    void SetUp() override {
        eng::Director::getInstance()->runWithScene(eng::Scene::create());
        eng::headless::step();
    }
};
using RoleInfoMessages = PanelMessages;
using GangMessages = PanelMessages;
} // namespace

TEST_F(RoleInfoMessages, PlayerDetailsOpenOnePanelThatShowsTheLatestRecord) {
    // The first message opens the panel and the second, with level 11, must reach that same panel.
    // The stage is searched again after it, since the earlier vector could not show a second
    // panel.
    parse(0x151A, details("10", {"script one", "two"}));
    auto panels = panelsOnStage<FriendInfoLayer>();
    ASSERT_EQ(panels.size(), 1u);
    const Velmora_Protocal_6_13* r = panels[0]->getRecord();
    EXPECT_EQ(r->friendCount, 33);
    EXPECT_STREQ(r->level, "10");
    EXPECT_STREQ(r->roleIdText, "1234");
    EXPECT_STREQ(r->sect, "sect");
    EXPECT_STREQ(r->mood, "mood");
    ASSERT_EQ(r->itemCount, 2);
    EXPECT_EQ(r->items[0].id, 9);
    EXPECT_EQ(r->items[0].value, -5);
    // The script carries its length, 10 for "script one", and is compared over that many bytes.
    EXPECT_EQ(r->items[0].scriptLen, 10);
    EXPECT_EQ(std::string(r->items[0].script, 10), "script one");

    parse(0x151A, details("11", {}));
    panels = panelsOnStage<FriendInfoLayer>();
    ASSERT_EQ(panels.size(), 1u) << "the second record goes to the open panel";
    EXPECT_STREQ(panels[0]->getRecord()->level, "11");
    EXPECT_EQ(panels[0]->getRecord()->items, nullptr) << "no items: no list";

    // All three bodies carry level 12, so a panel that took one of them would no longer show 11.
    // The last one has its final two bytes, a count of 0, replaced by 900 with no scripts behind
    // it.
    struct Bad {
        const char* name;
        std::string body;
    } bad[] = {
        {"cut in a text", details("12", {}).substr(0, 20)},
        {"cut in a script", details("12", {"abc"}).substr(0, details("12", {"abc"}).size() - 1)},
        {"more scripts than the body holds", details("12", {}).substr(0, details("12", {}).size() - 2) +
                                                 WireBytes().u16(900).str()},
    };
    for (const Bad& b : bad) {
        parse(0x151A, b.body);
        EXPECT_STREQ(panels[0]->getRecord()->level, "11") << b.name << ": the panel is not touched";
    }
}

TEST_F(RoleInfoMessages, WithoutARunningSceneTheDetailsAreFreed) {
    // After the reset there is no running scene to put a panel in. The three messages have filled
    // lists, so the nested texts and arrays have to be freed along with the records. The check
    // goes through getInstance because panelsOnStage would use the missing scene.
    eng::Director::getInstance()->reset();
    parse(0x151A, details("10", {"s"}));
    EXPECT_EQ(FriendInfoLayer::getInstance(), nullptr);
    parse(0x1E04, gang(1, 1, 1));
    EXPECT_EQ(GangLayer::getInstance(), nullptr);
    parse(0x1E18, gangList({"a"}));
    EXPECT_EQ(GangListLayer::getInstance(), nullptr);
    // The allocation report stays empty: every record was freed.
}

TEST_F(RoleInfoMessages, TheRoleDetailsAreDecodedAndFreed) {
    WireBytes w;
    w.str8("a").str8("b").str8("c").u16(1).str8("d");
    for (int i = 0; i < 23; ++i) w.i32(i);
    w.u16(2).u8(2).str8("x").u8(1).str8("y").u8(2).u8(1).str8("z").u8(3).str16("last");
    std::string body = w.str();
    // This decoder takes no record from the caller, so what it allocates has to be released
    // inside, both after a full read and at each of the cuts below.
    EXPECT_EQ(velmora_receive_6_2(body.data(), static_cast<long>(body.size())), 0);
    for (size_t cut = 0; cut < body.size(); ++cut)
        EXPECT_EQ(velmora_receive_6_2(body.data(), static_cast<long>(cut)), -1) << cut;
    // Sends the same body through the message parser, which must not keep the record either.
    parse(0x1504, body);
    // Nothing keeps the record: the allocation report stays empty.

    Velmora_Protocal_6_6 r{};
    // The body is 2 + 4 = 6 bytes, so a length of 6 is just enough and 5 is one short.
    std::string six = WireBytes().u16(0).i32(-9).str();
    EXPECT_EQ(velmora_receive_6_6(six.data(), 6, &r), 0);
    EXPECT_EQ(r.value, -9);
    EXPECT_EQ(velmora_receive_6_6(six.data(), 5, &r), -1);
    // While this switch is on, a complete body is refused as well. It stays set until it is turned
    // off, so it must be reset or later decodes would fail; EXPECT lets the test run on to the
    // reset even when the check fails.
    zqSetHallStatRefused(true);
    EXPECT_EQ(velmora_receive_6_6(six.data(), 6, &r), -1);
    zqSetHallStatRefused(false);
}

TEST_F(GangMessages, TheOwnGangOpensOnePanelAndTheNextGoesToIt) {
    // Three counts of 0 must give null lists, not empty arrays, while the panel opens all the
    // same.
    parse(0x1E04, gang(0, 0, 0));
    auto panels = panelsOnStage<GangLayer>();
    ASSERT_EQ(panels.size(), 1u);
    const Velmora_Protocal_15_2* r = panels[0]->getRecord();
    EXPECT_STREQ(r->gangName, "Wolves");
    EXPECT_EQ(r->curMemberNum, 12);
    EXPECT_EQ(r->maxMemberNum, 40);
    EXPECT_EQ(r->value4, 6);
    EXPECT_STREQ(r->master, "Boss");
    EXPECT_EQ(r->members, nullptr);
    EXPECT_EQ(r->skills, nullptr);
    EXPECT_EQ(r->entries, nullptr);

    parse(0x1E04, gang(2, 1, 3, "new notice"));
    panels = panelsOnStage<GangLayer>();
    ASSERT_EQ(panels.size(), 1u) << "no second panel";
    r = panels[0]->getRecord();
    // The second message carries its own notice, which shows that the open panel took the new
    // record.
    EXPECT_STREQ(panels[0]->getPubinfo(), "new notice");
    ASSERT_EQ(r->memberCount, 2);
    EXPECT_EQ(r->members[1].roleId, 101);
    EXPECT_STREQ(r->members[1].text2, "r");
    ASSERT_EQ(r->skillCount, 1);
    EXPECT_STREQ(r->skills[0].text3, "u");
    EXPECT_EQ(r->skills[0].value2, 9);
    ASSERT_EQ(r->entryCount, 3);
    EXPECT_STREQ(r->entries[2].text, "e");

    // This body has the default "notice", so if a cut message were accepted, the panel's text
    // would change from "new notice". The cuts start with an empty body and end one byte short,
    // going through the texts and all three lists.
    std::string full = gang(2, 1, 3);
    for (size_t cut = 0; cut < full.size(); ++cut) {
        parse(0x1E04, full.substr(0, cut));
        ASSERT_STREQ(panels[0]->getPubinfo(), "new notice") << "cut at " << cut;
    }
    // The body is complete this time and only the switch makes it fail, so the panel must keep its
    // text. The switch is turned off again before the check.
    zqSetHallStatRefused(true);
    parse(0x1E04, gang(0, 0, 0, "refused"));
    zqSetHallStatRefused(false);
    EXPECT_STREQ(panels[0]->getPubinfo(), "new notice");
}

TEST_F(GangMessages, TheGangListOpensOnePanelEvenEmpty) {
    // A page without gangs is a valid answer: it opens the panel with a count of 0 and a null
    // list.
    parse(0x1E18, gangList({}));
    auto panels = panelsOnStage<GangListLayer>();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0]->getRecord()->count, 0);
    EXPECT_EQ(panels[0]->getRecord()->gangs, nullptr);

    parse(0x1E18, gangList({"Wolves", "Bears"}));
    panels = panelsOnStage<GangListLayer>();
    ASSERT_EQ(panels.size(), 1u);
    const Velmora_Protocal_15_12* r = panels[0]->getRecord();
    ASSERT_EQ(r->count, 2);
    // The second gang is checked because it is only right if the first was read to its exact end.
    // Its id is its index plus one, so 2.
    const Velmora_GangListItem& g = r->gangs[1];
    EXPECT_EQ(g.gangId, 2);
    EXPECT_STREQ(g.gangName, "Bears");
    EXPECT_EQ(g.curMemberNum, 10);
    EXPECT_EQ(g.maxMemberNum, 50);
    EXPECT_EQ(g.buildValue, 7);
    EXPECT_EQ(g.money, 8);
    EXPECT_EQ(g.messagelen, 5) << "kept beside the zero-terminated text";
    EXPECT_STREQ(g.message, "hello");

    // The first body announces 9 gangs but holds one. In the last, the count byte 0x80 is -128 as
    // a signed byte and is taken as no gangs, so this body is accepted and empties the panel that
    // held two.
    struct Bad {
        const char* name;
        std::string body;
    } bad[] = {
        {"more gangs than the body holds", gangList({"a"}, 9)},
        {"cut in a gang", gangList({"a"}).substr(0, 20)},
        {"a negative count is none", gangList({}, 0x80)},
    };
    for (const Bad& b : bad) parse(0x1E18, b.body);
    // The record is fetched again, because the accepted message has replaced the one r pointed to.
    r = panelsOnStage<GangListLayer>()[0]->getRecord();
    EXPECT_EQ(r->count, 0) << "only the last, empty, page arrived";
}

// These two decoders are called directly, as no message code leads to them. Their elements have
// the same layout as the members and entries that gang() writes, but the numbers before the lists
// differ.
TEST_F(GangMessages, TheDecodersWithoutACode) {
    std::string members = WireBytes().u16(0).u16(1).u16(2).u8(1).i32(100).u16(1).u8(2).str8("m").str8("r").i32(3).i32(4).str();
    std::string entries = WireBytes().u16(0).u8(2).i32(1).u16(1).str8("e").i32(2).i32(3).u16(1).str8("f").i32(4).str();
    Velmora_Protocal_15_4 r4{};
    ASSERT_EQ(velmora_receive_15_4(members.data(), static_cast<long>(members.size()), &r4), 0);
    ASSERT_EQ(r4.memberCount, 1);
    EXPECT_STREQ(r4.members[0].text1, "m");
    velmora_clear_15_4(&r4);
    Velmora_Protocal_15_10 r10{};
    ASSERT_EQ(velmora_receive_15_10(entries.data(), static_cast<long>(entries.size()), &r10), 0);
    ASSERT_EQ(r10.entryCount, 2);
    EXPECT_STREQ(r10.entries[1].text, "f");
    velmora_clear_15_10(&r10);
    // The cleared records are used again for the failing calls and not cleared afterwards, so a
    // decoder that returns -1 must have released what it had read up to the cut.
    for (size_t cut = 0; cut < members.size(); ++cut)
        EXPECT_EQ(velmora_receive_15_4(members.data(), static_cast<long>(cut), &r4), -1) << cut;
    for (size_t cut = 0; cut < entries.size(); ++cut)
        EXPECT_EQ(velmora_receive_15_10(entries.data(), static_cast<long>(cut), &r10), -1) << cut;
    // The same complete bodies that decoded above are now refused, so the -1 comes from the switch
    // and not from the data.
    zqSetHallStatRefused(true);
    EXPECT_EQ(velmora_receive_15_4(members.data(), static_cast<long>(members.size()), &r4), -1);
    EXPECT_EQ(velmora_receive_15_10(entries.data(), static_cast<long>(entries.size()), &r10), -1);
    zqSetHallStatRefused(false);
}
