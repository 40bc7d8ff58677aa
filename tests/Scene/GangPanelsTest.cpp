// The gang list and the own-gang panel, opened by the server's messages as the product
// opens them: their rows, header, notice, tabs and buttons, the notice editor's request,
// and what they free.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "ItemPanelsFixture.h"
#include "PanelElements.h"
#include "Scene/GangLayer.h"
#include "Scene/GangListLayer.h"
#include "Scene/MemberItem.h"
#include "Scene/SkillItem.h"
#include "Util/VisibleRect.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/RichText.h"
#include "support/ShownTexts.h"

using namespace itempanels;
using panelelements::Element;
using panelelements::kInMenu;

namespace {
// ---- bodies as the server writes them ------------------------------------------------------

std::string gangEntry(int id, const std::string& name, int cur, int max, const std::string& message) {
    // The numbers are derived from the id so that a label showing the wrong field gives a
    // different text. Id 11 gives level "lv1", then 33 (id * 3) and 77 (id * 7) behind the two
    // member counts.
    return WireBytes().i32(id).str8(name).str8("lv" + std::to_string(id % 10)).i32(cur).i32(max).i32(id * 3).i32(id * 7)
        .str16(message);
}
// A 0x1E18 body; `count` is the count byte as sent.
std::string gangList(const std::vector<std::string>& gangs, int count = -1) {
    // A negative count means "use the real number of entries"; any other value goes out as it is,
    // even when it disagrees with the entries that follow. A caller can thus announce 0xFD entries
    // and send none.
    WireBytes w;
    w.u16(0).i32(1).i32(2).u8(count >= 0 ? count : static_cast<int>(gangs.size()));
    for (auto& g : gangs) w.raw(g);
    return w;
}

// The last two numbers are multiples of the role id: 501 gives 5010 and 50100, so each expected
// cell can be worked out from the id alone. The 1 and the 2 after the id do not show up in the row
// texts the tests expect.
std::string member(int roleId, const std::string& name) {
    return WireBytes().i32(roleId).u16(1).u8(2).str8(name).str8("job").i32(roleId * 10).i32(roleId * 100);
}
// Skill 2 reads "skill2", "lv", "effect", 22. That fills four of the five labels of a row, which
// is why the tests expect an empty fifth one.
std::string skill(int n) {
    return WireBytes().i32(n).str8("skill" + std::to_string(n)).str8("lv").str8("effect").i32(n * 11);
}
// One own-gang record with usable defaults; a test changes just the fields it checks. The header's
// 20 of 50 is independent of the member list, so a row count taken from the header would stand
// out.
struct GangInfo {
    std::string name = "青云帮", level = "3级", notice = "welcome", master = "帮主";
    int cur = 20, max = 50, fourth = 4000;
    // As in gangList, -1 sends the size of the list, and another value replaces the count byte
    // without adding or removing entries.
    int memberCountByte = -1, skillCountByte = -1;
    std::vector<std::string> members, skills;
    std::string body() const {
        WireBytes w;
        // The fields must stay in this order, since nothing in the body names them. The header
        // shows them in another order: master, written after the notice here, is its fourth label,
        // and the number held in fourth is its fifth.
        w.u16(0).i32(1).i32(2).str8(name).str8(level).u16(cur).u16(max).i32(3).i32(fourth).str16(notice).str16(master);
        w.u16(5).u8(memberCountByte >= 0 ? memberCountByte : static_cast<int>(members.size()));
        for (auto& m : members) w.raw(m);
        w.u8(skillCountByte >= 0 ? skillCountByte : static_cast<int>(skills.size()));
        for (auto& s : skills) w.raw(s);
        // This tail is the same in each body and follows the skills directly, so it also stands
        // behind a skill count that announces entries that were not sent.
        w.u8(1).i32(9).u16(8).str8("entry").i32(7);
        return w;
    }
};

std::string labelText(eng::Node* row, int tag) {
    auto* l = row ? dynamic_cast<QNLableTTF*>(row->getChildByTag(tag)) : nullptr;
    return l ? l->getString() : "<none>";
}

// Shared by both groups of tests. It connects before each test, feeds message bodies to the client
// and takes down whichever panel a test has left open.
class GangPanels : public ItemPanelHarness {
protected:
    void SetUp() override {
        ItemPanelHarness::SetUp();
        // A skip raised in the base SetUp returns from that function only, so without this check
        // connect() would still run for a skipped test.
        if (IsSkipped()) return;
        connect();
    }
    // A failed ASSERT leaves a test early with its panel still on the scene. Both panels are
    // looked up through getInstance(), so one left over would be found by the next test; they go
    // before the base class takes down its part.
    void TearDown() override {
        if (GangLayer* g = GangLayer::getInstance()) g->removeFromParent();
        if (GangListLayer* g = GangListLayer::getInstance()) g->removeFromParent();
        // The notice test changes the visible height to 640, and the other tests count on fixed
        // places such as (760, 400).
        tlvtest::visibleHeight(540);
        ItemPanelHarness::TearDown();
    }
    template <class Panel>
    int panelsOnStage() const {
        // Counts direct children of the running scene whose real type is Panel, by adding 1 for
        // each cast that succeeds. Together with getInstance() this tells one reused panel from
        // two stacked ones.
        int n = 0;
        for (eng::Node* c : running()->getChildren()) n += dynamic_cast<Panel*>(c) != nullptr;
        return n;
    }
    // Hands the body to the client's message parser and then runs one engine step, so callers look
    // at the panel after that step. The length is passed separately because bodies contain zero
    // bytes.
    static void receive(unsigned short code, const std::string& body) {
        velmora_msgParse(code, body.data(), static_cast<long>(body.size()));
        eng::headless::step();
    }
};
using GangListPanel = GangPanels;
using OwnGangPanel = GangPanels;

// The rows' texts of the own-gang table, label by label, as shown.
std::vector<std::vector<std::string>> shownRows(GangLayer* g) {
    std::vector<std::vector<std::string>> out;
    eng::TableView* t = g->getTable();
    for (long i = 0; i < g->numberOfCells(t); ++i) {
        eng::TableViewCell* cell = t->cellAtIndex(i);
        // A row without a cell is left out, so the result gets shorter than the expected table and
        // the comparison fails.
        if (!cell) continue;
        std::vector<std::string> row;
        auto* s = dynamic_cast<SkillItem*>(cell->getChildByTag(GangLayer::kSkillRowTag));
        auto* m = dynamic_cast<MemberItem*>(cell->getChildByTag(GangLayer::kMemberRowTag));
        for (int k = 0; k < 5; ++k) {
            // The current tab decides which of the two row nodes is read. If that node is missing
            // or not visible, the row reads "<hidden>" five times, which differs from the empty
            // string of a label that is shown but has no text.
            QNLableTTF* l = g->getTab() == GangLayer::TAB_SKILLS ? (s && s->isVisible() ? s->getLabel(k) : nullptr)
                                                                  : (m && m->isVisible() ? m->getLabel(k) : nullptr);
            row.push_back(l ? l->getString() : "<hidden>");
        }
        out.push_back(row);
    }
    return out;
}

// Two rectangles that share no inner point.
bool clear(const eng::Rect& a, const eng::Rect& b) {
    // Touching edges count as clear because of the <=: a rectangle ending at x = 10 and one
    // starting at x = 10 pass, while a start at 9 fails unless they are apart vertically.
    return a.maxX() <= b.minX() || b.maxX() <= a.minX() || a.maxY() <= b.minY() || b.maxY() <= a.minY();
}

// The rectangle of a label in the panel's space.
eng::Rect box(const eng::Node* n) {
    // The position marks the anchor point, so the lower left corner is the position less the
    // anchor's share of the size. A centred label of 260 x 40 at (600, 180) gives a corner of
    // (470, 160). Scale and a parent's own offset are not taken into account.
    eng::Size s = n->getContentSize();
    eng::Vec2 a = n->getAnchorPoint();
    return eng::Rect(n->getPositionX() - a.x * s.width, n->getPositionY() - a.y * s.height, s.width, s.height);
}
} // namespace

// ---- gang list -------------------------------------------------------------------------------

TEST_F(GangListPanel, RowsShowEachGangAndATouchShowsItsMessage) {
    // Ids 11 and 12 keep the derived texts of the two rows apart, and the two messages differ so
    // that the tap below can be traced to its row.
    receive(0x1E18, gangList({gangEntry(11, "alpha", 12, 30, "msg of alpha"), gangEntry(12, "beta", 3, 9, "msg b")}));
    GangListLayer* g = GangListLayer::getInstance();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getParent(), running());
    eng::TableView* t = g->getTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getPosition(), eng::Vec2(228, 260));
    EXPECT_EQ(t->getViewSize(), eng::Size(504, 160));
    ASSERT_EQ(g->numberOfCells(t), 2);
    eng::TableViewCell* row = t->cellAtIndex(0);
    ASSERT_NE(row, nullptr);
    // A row's position is its lower edge and y grows upwards, so with two rows of 80 the first
    // stands at 80 and the second at 0.
    EXPECT_EQ(row->getPosition(), eng::Vec2(0, 80)) << "rows of 80 from the top";
    // The last two columns are swapped against the body: tag 104 shows 77, the id * 7 sent last,
    // and tag 105 shows 33, the id * 3 sent before it.
    struct Label {
        int tag;
        float x;
        std::string text;
    } labels[] = {{100, 20, "11"}, {101, 60, "alpha"}, {102, 160, "lv1"},
                  {103, 260, "12/30"}, {104, 300, "77"}, {105, 360, "33"}};
    for (const Label& l : labels) {
        SCOPED_TRACE(l.tag);
        EXPECT_EQ(labelText(row, l.tag), l.text);
        EXPECT_EQ(row->getChildByTag(l.tag)->getPosition(), eng::Vec2(l.x, 40));
    }
    QNRichTextScrollView* detail = g->getDetailView();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->getPosition(), eng::Vec2(200, 80));
    EXPECT_EQ(detail->getRichText()->getMarkup(), "") << "empty until a row is touched";
    eng::TableViewCell* second = t->cellAtIndex(1);
    ASSERT_NE(second, nullptr);
    // (63, 40) is the middle of a 126 x 80 cell. It is converted to world space because the tap is
    // given in screen terms while the point belongs to the row.
    eng::headless::tap(second->convertToWorldSpace(eng::Vec2(63, 40)));
    EXPECT_EQ(detail->getRichText()->getMarkup(), "msg b");
    EXPECT_FALSE(detail->getRichText()->areLinksAllowed()) << "players write these";
}

TEST_F(GangListPanel, ASecondListKeepsOnePanelWithItsRowsAndTheShownMessage) {
    receive(0x1E18, gangList({gangEntry(1, "one", 1, 2, "first message"), gangEntry(2, "two", 1, 2, "x")}));
    GangListLayer* g = GangListLayer::getInstance();
    ASSERT_NE(g, nullptr);
    eng::headless::tap(g->getTable()->cellAtIndex(0)->convertToWorldSpace(eng::Vec2(63, 40)));
    ASSERT_EQ(g->getDetailView()->getRichText()->getMarkup(), "first message");
    // The new list no longer contains the gang whose message is on show. The detail must therefore
    // not depend on the old records once they have been replaced.
    receive(0x1E18, gangList({gangEntry(7, "seven", 4, 8, "m7")}));
    EXPECT_EQ(GangListLayer::getInstance(), g);
    EXPECT_EQ(panelsOnStage<GangListLayer>(), 1);
    ASSERT_EQ(g->numberOfCells(g->getTable()), 1);
    EXPECT_EQ(labelText(g->getTable()->cellAtIndex(0), 101), "seven");
    EXPECT_EQ(g->getDetailView()->getRichText()->getMarkup(), "first message") << "the detail keeps its own copy";
}

TEST_F(GangListPanel, CountsBelowOneGiveNoRows) {
    // 0xFD is 253 as an unsigned byte and -3 as a signed one. The panel has to treat it as signed,
    // since 253 rows would be announced here with no entry behind them.
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {{"count 0", gangList({})}, {"count -3", gangList({}, 0xFD)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing closes the panel between the two cases, so the second body reaches a panel that
        // is already open.
        receive(0x1E18, c.body);
        GangListLayer* g = GangListLayer::getInstance();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->numberOfCells(g->getTable()), 0);
        EXPECT_EQ(g->getTable()->cellAtIndex(0), nullptr);
    }
}

TEST_F(GangListPanel, EveryButtonClosesAndSendsNothing) {
    // From top to bottom these are the close, join and create gang buttons. Join and create gang
    // act just like close here.
    const eng::Vec2 places[] = {{760, 400}, {760, 350}, {760, 300}};
    for (const eng::Vec2& at : places) {
        SCOPED_TRACE(at.y);
        // The tap of the previous pass removed the panel, so each pass opens a new one.
        receive(0x1E18, gangList({gangEntry(1, "one", 1, 2, "m")}));
        ASSERT_NE(GangListLayer::getInstance(), nullptr);
        // Counted after the panel has opened, so that whatever was sent earlier does not blur the
        // check that the tap itself sends nothing.
        const size_t before = peer.frames().size();
        eng::headless::tap(at);
        eng::headless::step();
        EXPECT_EQ(GangListLayer::getInstance(), nullptr);
        EXPECT_EQ(panelsOnStage<GangListLayer>(), 0);
        EXPECT_EQ(framesSettled(), before);
    }
}

TEST_F(GangListPanel, TheElementsStandWhereTheLayoutPutsThem) {
    receive(0x1E18, gangList({gangEntry(1, "one", 1, 2, "m")}));
    GangListLayer* g = GangListLayer::getInstance();
    ASSERT_NE(g, nullptr);
    const eng::Vec2 c = VisibleRect::center(), centre(0.5f, 0.5f);
    panelelements::expectElements(g, {
        {"background", "gameui/storebg.png", c, {}, centre, -1},
        {"close", "gui/btn_close.png", {760, 400}, {}, centre, kInMenu},
        {"join", "gui/nbtn_blue.png", {760, 350}, {}, centre, kInMenu},
        {"create gang", "gui/nbtn_blue.png", {760, 300}, {}, centre, kInMenu},
    });
    const eng::Menu* menu = panelelements::menuOf(g);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getLocalZOrder(), 1);
    struct Caption {
        float y;
        const char* text;
    } captions[] = {{350, "加入"}, {300, "创建帮派"}};
    for (const Caption& k : captions) {
        SCOPED_TRACE(k.text);
        // The button is picked out of the menu by its place, so a changed position in the layout
        // shows up here as a button not found.
        const eng::Node* found = nullptr;
        for (const eng::Node* b : menu->getChildren())
            if (b->getPosition() == eng::Vec2(760, k.y)) found = b;
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(testsupport::shows(testsupport::labelTextUnder(found), k.text));
    }
    eng::TableView* t = g->getTable();
    EXPECT_EQ(t->getAnchorPoint(), eng::Vec2(0, 0));
    EXPECT_EQ(t->getLocalZOrder(), 0);
    EXPECT_EQ(g->cellSize(t), eng::Size(126, 80));
    eng::TableViewCell* row = t->cellAtIndex(0);
    ASSERT_NE(row, nullptr);
    for (int tag = 100; tag <= 105; ++tag) {
        SCOPED_TRACE(tag);
        auto* l = dynamic_cast<QNLableTTF*>(row->getChildByTag(tag));
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getFontName(), "FZHei-B01S");
        EXPECT_FLOAT_EQ(l->getFontSize(), 20);
        EXPECT_EQ(l->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    }
    EXPECT_EQ(g->getDetailView()->getViewSize(), eng::Size(500, 180));
}

// ---- own gang --------------------------------------------------------------------------------

TEST_F(OwnGangPanel, OpensOnSkillsAndTheTabsReloadTheRows) {
    // Two skills against three members make the two tabs differ in row count as well as in text,
    // so a tab switch that fails to reload the table is noticed.
    GangInfo info;
    info.members = {member(501, "甲"), member(502, "乙"), member(503, "丙")};
    info.skills = {skill(1), skill(2)};
    receive(0x1E04, info.body());
    GangLayer* g = GangLayer::getInstance();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getParent(), running());
    EXPECT_EQ(g->getTab(), GangLayer::TAB_SKILLS);
    // Member columns follow the panel's order and not the body's: name, role id, job, then the two
    // numbers. For role 501 that is "501", "job", "5010", "50100".
    const std::vector<std::vector<std::string>> skills = {{"skill1", "lv", "effect", "11", ""},
                                                          {"skill2", "lv", "effect", "22", ""}};
    const std::vector<std::vector<std::string>> members = {{"甲", "501", "job", "5010", "50100"},
                                                           {"乙", "502", "job", "5020", "50200"},
                                                           {"丙", "503", "job", "5030", "50300"}};
    // Each row shows the node of the shown tab only; the other one stands hidden at the same place.
    auto expectOnlyShownTab = [g](const char* tab) {
        SCOPED_TRACE(tab);
        for (long i = 0; i < g->numberOfCells(g->getTable()); ++i) {
            eng::TableViewCell* cell = g->getTable()->cellAtIndex(i);
            // This ASSERT leaves the lambda only, not the test, so the steps after the call still
            // run.
            ASSERT_NE(cell, nullptr);
            // Both nodes have to exist in each row, whichever tab is on, because visibility is
            // read from each without a null check. The tags are written as plain numbers so that a
            // change of the constants is caught.
            EXPECT_EQ(cell->getChildByTag(101)->isVisible(), g->getTab() == GangLayer::TAB_SKILLS) << i;
            EXPECT_EQ(cell->getChildByTag(102)->isVisible(), g->getTab() == GangLayer::TAB_MEMBERS) << i;
        }
    };
    EXPECT_EQ(shownRows(g), skills);
    expectOnlyShownTab("skills");
    // The members tab and back, through the buttons.
    const eng::Vec2 c = VisibleRect::center();
    // The tabs are the two rightmost buttons: members 280 to the right of the centre, skills 140.
    // Tapping them also covers the path from the touch to the handler, which a direct call would
    // skip.
    eng::headless::tap({c.x + 280, c.y - 170});
    EXPECT_EQ(g->getTab(), GangLayer::TAB_MEMBERS);
    EXPECT_EQ(shownRows(g), members);
    expectOnlyShownTab("members");
    eng::headless::tap({c.x + 140, c.y - 170});
    EXPECT_EQ(shownRows(g), skills);
    expectOnlyShownTab("skills again");
    // A row node stands at (250, 24) of its 400 x 48 row, its labels 100 apart.
    eng::TableViewCell* cell = g->getTable()->cellAtIndex(0);
    ASSERT_NE(cell, nullptr);
    eng::Node* s = cell->getChildByTag(GangLayer::kSkillRowTag);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getPosition(), eng::Vec2(250, 24));
    // Label k stands at -200 + 100 * k relative to the row node, so label 0 is at -200 and label 4
    // at 200.
    EXPECT_EQ(dynamic_cast<SkillItem*>(s)->getLabel(0)->getPosition(), eng::Vec2(-200, 0));
    EXPECT_EQ(dynamic_cast<SkillItem*>(s)->getLabel(4)->getPosition(), eng::Vec2(200, 0));
    // With two skill rows of 48, row 0 stands at (2 - 1) * 48 = 48 and row 1 at 0.
    EXPECT_EQ(cell->getPosition(), eng::Vec2(0, 48)) << "rows fill from the top";
}

TEST_F(OwnGangPanel, TheElementsStandWhereTheLayoutPutsThem) {
    const eng::Vec2 c = VisibleRect::center(), centre(0.5f, 0.5f);
    const float right = VisibleRect::right().x, top = VisibleRect::top().y;
    GangInfo info;
    // One member is enough to get a cell on the members tab; the skills list stays empty, so the
    // tab the panel opens on has no cell to inspect.
    info.members = {member(1, "a")};
    receive(0x1E04, info.body());
    GangLayer* g = GangLayer::getInstance();
    ASSERT_NE(g, nullptr);
    panelelements::expectElements(g, {
        {"frame", "gui/frame_1.png", c, {710, 380}, centre, -1},
        {"title bar", "gui/title_blue.png", {c.x, c.y + 210}, {710, 0}, centre, 0},
        {"close", "gui/btn_close.png", {c.x + 335, c.y + 210}, {}, centre, kInMenu},
        {"exit gang", "gui/nbtn_blue.png", {c.x - 280, c.y - 170}, {130, 50}, centre, kInMenu},
        {"edit notice", "gui/nbtn_blue.png", {c.x - 140, c.y - 170}, {130, 50}, centre, kInMenu},
        {"request list", "gui/nbtn_blue.png", {c.x, c.y - 170}, {130, 50}, centre, kInMenu},
        {"skills tab", "gui/nbtn_blue.png", {c.x + 140, c.y - 170}, {130, 50}, centre, kInMenu},
        {"members tab", "gui/nbtn_blue.png", {c.x + 280, c.y - 170}, {130, 50}, centre, kInMenu},
    });
    const eng::Menu* menu = panelelements::menuOf(g);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getLocalZOrder(), 1);
    // Each button's caption is its string-table entry, left to right.
    const char* captions[] = {"退出帮派", "编辑", "申请列表", "帮派技能", "帮派成员"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(captions[i]);
        ASSERT_NE(g->getButton(i), nullptr);
        EXPECT_EQ(g->getButton(i)->getPosition(), eng::Vec2(c.x - 280 + 140 * i, c.y - 170));
        EXPECT_TRUE(testsupport::shows(testsupport::labelTextUnder(g->getButton(i)), captions[i]));
    }
    // The row table: 400 x 300 from (cx - 350, cy - 130), rows of 400 x 48.
    eng::TableView* t = g->getTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getPosition(), eng::Vec2(c.x - 350, c.y - 130));
    EXPECT_EQ(t->getAnchorPoint(), eng::Vec2(0, 0));
    EXPECT_EQ(t->getViewSize(), eng::Size(400, 300));
    EXPECT_EQ(t->getLocalZOrder(), 0);
    EXPECT_EQ(g->cellSize(t), eng::Size(400, 48));
    // Calls the handler directly, with no sender. The switch must come before cellAtIndex(0),
    // because the skills tab has no rows in this record.
    g->onClickMember(nullptr);
    eng::TableViewCell* cell = t->cellAtIndex(0);
    ASSERT_NE(cell, nullptr);
    // The skill node is expected even though the record has no skills and the members tab is on: a
    // cell carries both nodes and shows one.
    EXPECT_NE(dynamic_cast<SkillItem*>(cell->getChildByTag(101)), nullptr) << "the skill row under tag 101";
    auto* m = dynamic_cast<MemberItem*>(cell->getChildByTag(102));
    ASSERT_NE(m, nullptr) << "the member row under tag 102";
    EXPECT_EQ(m->getPosition(), eng::Vec2(250, 24));
    EXPECT_EQ(m->getAnchorPoint(), centre);
    // Header and notice labels: centred, FZHei-B01S at 20; the notice at (right - 300, top - 360).
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        QNLableTTF* h = g->getHeader(i);
        EXPECT_EQ(h->getAnchorPoint(), centre);
        EXPECT_EQ(h->getFontName(), "FZHei-B01S");
        EXPECT_FLOAT_EQ(h->getFontSize(), 20);
        QNLableTTF* label = m->getLabel(i);
        EXPECT_EQ(label->getAnchorPoint(), centre);
        EXPECT_EQ(label->getFontName(), "FZHei-B01S");
        EXPECT_FLOAT_EQ(label->getFontSize(), 20);
    }
    // The lowest header label is at top - 180 - 30 * 4 = top - 300, so the centre of the notice
    // lies 60 below it.
    EXPECT_EQ(g->getNotice()->getPosition(), eng::Vec2(right - 300, top - 360));
    EXPECT_EQ(g->getNotice()->getAnchorPoint(), centre);
    EXPECT_EQ(g->getNotice()->getFontName(), "FZHei-B01S");
}

TEST_F(OwnGangPanel, HeaderShowsTheRecordAndMembersCountTheirRows) {
    GangInfo info;
    info.members = {member(1, "a"), member(2, "b"), member(3, "c")};
    receive(0x1E04, info.body());
    GangLayer* g = GangLayer::getInstance();
    ASSERT_NE(g, nullptr);
    const float right = VisibleRect::right().x, top = VisibleRect::top().y;
    // The third label joins two fields of the record, 20 and 50, into "20/50". The master comes
    // before the number 4000, although the body sends it after.
    const char* expected[] = {"青云帮", "3级", "20/50", "帮主", "4000"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g->getHeader(i)->getString(), expected[i]);
        EXPECT_EQ(g->getHeader(i)->getPosition(), eng::Vec2(right - 300, top - 180 - 30 * i));
    }
    EXPECT_EQ(g->getNotice()->getString(), "welcome");
    g->onClickMember(nullptr);
    EXPECT_EQ(g->numberOfCells(g->getTable()), 3) << "rows are the list's count, not the header's 20";
    g->onClickSkill(nullptr);
    EXPECT_EQ(g->numberOfCells(g->getTable()), 0) << "no skills: an empty table";
}

TEST_F(OwnGangPanel, ASecondRecordRebuildsRowsHeaderAndNotice) {
    GangInfo first;
    first.members = {member(1, "a")};
    receive(0x1E04, first.body());
    GangLayer* g = GangLayer::getInstance();
    ASSERT_NE(g, nullptr);
    // Moves away from the tab the panel opens on; otherwise a second record that reset the tab
    // would go unnoticed.
    g->onClickMember(nullptr);
    GangInfo second;
    second.name = "second";
    second.level = "9级";
    second.cur = 7;
    second.max = 8;
    second.master = "new master";
    // A negative number must come out as "-1", which shows that the field is read and printed as a
    // signed value.
    second.fourth = -1;
    second.notice = "new notice";
    second.members = {member(4, "d"), member(5, "e")};
    receive(0x1E04, second.body());
    EXPECT_EQ(GangLayer::getInstance(), g);
    EXPECT_EQ(panelsOnStage<GangLayer>(), 1);
    const char* expected[] = {"second", "9级", "7/8", "new master", "-1"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g->getHeader(i)->getString(), expected[i]) << i;
    EXPECT_EQ(g->getNotice()->getString(), "new notice");
    EXPECT_EQ(g->getTab(), GangLayer::TAB_MEMBERS) << "the shown tab stays";
    ASSERT_EQ(g->numberOfCells(g->getTable()), 2);
    // Row 1, label 0 is the name of the second member of the new record, so the old row "a" has
    // really been replaced.
    EXPECT_EQ(shownRows(g)[1][0], "e");
}

TEST_F(OwnGangPanel, CountsBelowOneGiveNoRows) {
    GangInfo info;
    // As signed bytes these are -3 and -128; read as unsigned they would announce 253 members and
    // 128 skills. No entries follow either count, so the parser has to go straight on to the next
    // field.
    info.memberCountByte = 0xFD;
    info.skillCountByte = 0x80;
    receive(0x1E04, info.body());
    GangLayer* g = GangLayer::getInstance();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->numberOfCells(g->getTable()), 0);
    g->onClickMember(nullptr);
    EXPECT_EQ(g->numberOfCells(g->getTable()), 0);
}

TEST_F(OwnGangPanel, TheNoticeWindowSendsTheTypedNoticeAndCancelSendsNothing) {
    receive(0x1E04, GangInfo{}.body());
    GangLayer* g = GangLayer::getInstance();
    ASSERT_NE(g, nullptr);
    const eng::Vec2 edit(VisibleRect::center().x - 140, VisibleRect::center().y - 170);
    // Another window on the scene, under id 1: answering the notice window closes only that
    // window (the top popup), never another one by its id.
    eng::Node* other = eng::Node::create();
    running()->addChild(other, 0, 1);
    struct Case {
        const char* name;
        std::string typed;
        bool ok;
        std::string expected;  // the notice sent; empty: nothing
        bool keyByKey = false;
    } cases[] = {
        {"abc", "abc", true, "abc"},
        {"cancel", "abc", false, ""},
        {"typing stops at 100 characters", std::string(120, 'n'), true, std::string(100, 'n'), true},
        {"Chinese text", "同心协力", true, "同心协力"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own window. This relies on the previous one having closed, which is
        // checked at the end of each pass.
        eng::headless::tap(edit);
        ASSERT_NE(inputWindow(), nullptr);
        EXPECT_TRUE(testsupport::shows(testsupport::labelTextUnder(inputWindow()), "修改帮派宗旨"));
        EXPECT_TRUE(testsupport::shows(testsupport::labelTextUnder(named(inputWindow(), "ok")), "确定"));
        EXPECT_TRUE(testsupport::shows(testsupport::labelTextUnder(named(inputWindow(), "cancel")), "取消"));
        // Taken with the window open and before the answer, so the one new frame can come from
        // nothing but the answer.
        const size_t before = peer.frames().size();
        answer(c.typed, c.ok, c.keyByKey);
        if (c.expected.empty()) {
            EXPECT_EQ(framesSettled(), before);
        } else {
            auto f = framesAfter(before, 1);
            // Has to stop the test on a mismatch, since the next line reads f[0].
            ASSERT_EQ(f.size(), 1u);
            EXPECT_EQ(f[0], sent(0x1E05, WireBytes().i32(kRoleId).str16(c.expected)));
        }
        EXPECT_EQ(inputWindow(), nullptr);
        // Sending the notice does not touch the label. The text changes when the server sends a
        // new 0x1E04 record, as the test with the second record shows.
        EXPECT_EQ(g->getNotice()->getString(), "welcome") << "the panel waits for the server";
        EXPECT_EQ(running()->getChildByTag(1), other) << "the other window stays";
        EXPECT_EQ(GangLayer::getInstance(), g);
    }
    other->removeFromParent();
    {
        SCOPED_TRACE("without a main role no window opens");
        VelmoraRole* me = GlobalData::getMainRole();
        // The extra reference keeps the role alive while GlobalData does not hold it. It is given
        // back after setMainRole(me), so the role is never without an owner in between.
        me->retain();
        GlobalData::setMainRole(nullptr);
        eng::headless::tap(edit);
        EXPECT_EQ(inputWindow(), nullptr);
        GlobalData::setMainRole(me);
        me->release();
    }
    // Leaving the gang and the request list do nothing; close removes the panel.
    const size_t before = peer.frames().size();
    eng::headless::tap({VisibleRect::center().x - 280, VisibleRect::center().y - 170});
    eng::headless::tap({VisibleRect::center().x, VisibleRect::center().y - 170});
    EXPECT_EQ(framesSettled(), before);
    EXPECT_EQ(GangLayer::getInstance(), g);
    g->onClickClose(nullptr);
    // The instance is gone as soon as the handler returns; no engine step is needed in between.
    EXPECT_EQ(GangLayer::getInstance(), nullptr);
}

TEST_F(OwnGangPanel, TheNoticeStaysClearOfTheTableTheHeaderAndTheButtons) {
    const std::string longNotice(300, 'w');
    // The header and notice are placed from the top, the table and buttons from the centre. Going
    // from 540 to 640 widens the distance from centre to top from 270 to 320, which moves the
    // notice from 90 to 40 below the centre, so both heights need checking.
    for (float height : {540.0f, 640.0f}) {
        for (const std::string& notice : {std::string("short"), longNotice, std::string("同心协力，共创辉煌。") + "欢迎各位侠士加入本帮，" +
                                                                                  "每日戌时帮战，请准时参加。"}) {
            // The trace shows the first 12 bytes of the notice. A Chinese character takes three
            // bytes in UTF-8, so the cut falls after the fourth one and does not split a
            // character.
            SCOPED_TRACE(std::to_string(height) + " " + notice.substr(0, 12));
            // Must come before the record arrives, because the panel takes its places from the
            // visible area when it is built.
            tlvtest::visibleHeight(height);
            GangInfo info;
            info.notice = notice;
            receive(0x1E04, info.body());
            GangLayer* g = GangLayer::getInstance();
            ASSERT_NE(g, nullptr);
            const eng::Vec2 c = VisibleRect::center();
            const eng::Rect n = box(g->getNotice());
            // Without a height the box would be a flat line, and the checks below would say little
            // about the text.
            ASSERT_GT(n.size.height, 0);
            // 300 letters have to wrap within 260, so a long notice grows in height, and the
            // checks against the header and buttons are the ones that limit it.
            EXPECT_LE(n.size.width, 260);
            // The frame is 710 x 380 around the centre, so its corner lies half of that away: 355
            // to the left and 190 down.
            const eng::Rect frame(c.x - 355, c.y - 190, 710, 380);
            EXPECT_TRUE(n.minX() >= frame.minX() && n.maxX() <= frame.maxX() && n.minY() >= frame.minY() &&
                        n.maxY() <= frame.maxY())
                << "inside the frame";
            EXPECT_TRUE(clear(n, eng::Rect(c.x - 350, c.y - 130, 400, 300))) << "clear of the table";
            for (int i = 0; i < 5; ++i) EXPECT_TRUE(clear(n, box(g->getHeader(i)))) << "clear of header " << i;
            for (int i = 0; i < 5; ++i) EXPECT_TRUE(clear(n, box(g->getButton(i)))) << "clear of button " << i;
            // The panel has to go before the next pass, or the next record would be shown in a
            // panel laid out for the earlier height.
            g->removeFromParent();
            eng::headless::step();
        }
    }
}

TEST_F(OwnGangPanel, ClosingWithEveryListFilledFreesTheRecord) {
    GangInfo info;
    info.members = {member(1, "a"), member(2, "b")};
    info.skills = {skill(1), skill(2), skill(3)};
    receive(0x1E04, info.body());
    // The same record arrives twice, so the lists of the first one have to be freed on replacement
    // and those of the second on closing.
    receive(0x1E04, info.body());
    GangLayer* g = GangLayer::getInstance();
    ASSERT_NE(g, nullptr);
    g->onClickMember(nullptr);
    g->onClickClose(nullptr);
    eng::headless::step();
    EXPECT_EQ(GangLayer::getInstance(), nullptr);
    // The gang list goes through the same cycle with two entries, so its records are covered by
    // the allocation report as well.
    receive(0x1E18, gangList({gangEntry(1, "one", 1, 2, "m"), gangEntry(2, "two", 1, 2, "n")}));
    ASSERT_NE(GangListLayer::getInstance(), nullptr);
    GangListLayer::getInstance()->onClickClose(nullptr);
    eng::headless::step();
    // The allocation report at the end of the test shows anything left.
}
