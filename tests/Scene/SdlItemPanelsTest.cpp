// The inventory panel drawn by the windowed backend over an entered map: SDL's dummy video
// driver, the software renderer and the placeholder pictures of the build.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Net/velmora_msgParse.h"
#include "Scene/GameScene.h"
#include "Scene/PackageGridInfoLayer.h"
#include "Scene/PackageLayer.h"
#include "Scene/GangLayer.h"
#include "Scene/StoreLayer.h"
#include "Net/NetManager.h"
#include "Net/velmora_shop.h"
#include "Tlv/TlvPacker.h"
#include "Tlv/Tlv_callFunCode.h"
#include "Util/velmora_mem.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "Util/VisibleRect.h"
#include "eng/Director.h"
#include "eng/FontTable.h"
#include "eng/Headless.h"
#include "eng/SdlBackend.h"
#include "eng/View.h"
#include "gui/FontStyle.h"
#include "gui/RichText.h"
#include "support/MapWorldFixture.h"
#include "support/SdlFrame.h"
#include "support/WireBytes.h"

using namespace sdltest;
using support::EnterGameBody;
using support::WireBytes;

namespace {
class SdlItemPanels : public support::MapWorldTest {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        if (IsSkipped()) return;
        if (!std::filesystem::exists(eng::FontTable::kDefaultPath)) GTEST_SKIP() << "no CJK font installed";
        backend_ = offscreenBackend();
        ASSERT_NE(backend_, nullptr);
    }
    void TearDown() override {
        if (connected_) NetManager::g_close();
        if (StoreLayer* shop = StoreLayer::getInstance()) shop->removeFromParent();
        if (GangLayer* gang = GangLayer::getInstance()) gang->removeFromParent();
        freeShopList();
        freeShopData();
        PackageGridInfoLayer::close();
        if (PackageLayer* p = PackageLayer::getInstance()) p->removeFromParent();
        PackageLayer::freePackageGrids();
        MapWorldTest::TearDown();
        backend_.reset();
    }
    std::string shot(const char* name) {
        std::string dir = ::testing::TempDir();
        if (const char* shots = std::getenv("VELMORA_SHOT_DIR")) dir = std::string(shots) + "/";
        return dir + name;
    }
    // A click of the mouse at a design point, then one frame.
    void click(eng::Vec2 at) {
        const SDL_Point p = pixelOf(at);
        pushMouse(SDL_MOUSEBUTTONDOWN, p);
        pushMouse(SDL_MOUSEBUTTONUP, p);
        backend_->pumpEvents();
        backend_->frame(1 / 60.f);
    }
    // Enters map 9002 through the dispatcher, then connects to the loopback game server.
    void enterAndConnect() {
        EnterGameBody e = EnterGameBody::heroOn9002();
        e.roles = WireBytes().i32(0).str();
        e.npcs = WireBytes().i32(0).str();
        e.effects = WireBytes().i32(0).str();
        const std::string enter = e.body(0, 0);
        velmora_msgParse(0x1002, enter.data(), static_cast<long>(enter.size()));
        eng::headless::step();
        ASSERT_TRUE(GameScene::isSceneMapReady());
        NetManager::g_connect("127.0.0.1", peer_.port());
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
        connected_ = true;
    }
    // The server sends a script that calls the local function, and the client runs it.
    void serverCalls(int localFunction, const std::function<bool()>& until) {
        int len = 0;
        char* script = TlvPacker::pack({new Tlv_callFunCode(localFunction, 0, 0, 0, 0, 0)}, &len);
        peer_.sendFrame(0x0001, WireBytes().u16(0).str32(std::string(script, static_cast<size_t>(len))).str());
        VELMORA_FREE(script);
        ASSERT_TRUE(support::pumpUntil(until));
    }
    std::unique_ptr<eng::SdlBackend> backend_;
    LoopbackPeer peer_;
    bool connected_ = false;
};

// Markup of a text in yellow, size 24.
std::string yellowText(const char* text) {
    int len = 0;
    char* m = RichText::wrapFontStyle(text, static_cast<int>(std::strlen(text)),
                                      FontStyle(24, FontStyle::FONT_HEI, eng::Color3B(255, 255, 0)), &len);
    std::string s(m ? m : "", m ? static_cast<size_t>(len) : 0);
    std::free(m);
    return s;
}

std::string grid(int id, int flags, int icon, const std::string& info = "物品") {
    return WireBytes().u16(id).u16(flags).u16(0).u16(icon).str16(info).u16(1);
}
} // namespace

TEST_F(SdlItemPanels, BagShowsSlotsItemsAndMoney) {
    enterAndConnect();

    // Three worn items and ten in the bag, the one in cell 2 grey, the one in cell 5 locked.
    WireBytes list;
    list.u16(13);
    list.raw(grid(3, 3, 1)).raw(grid(4, 3, 2)).raw(grid(6, 3, 3));
    for (int k = 0; k < 10; ++k)
        list.raw(grid(100 + k, k == 2 || k == 5 ? 2 : 3, 10 + k, k == 1 ? yellowText("铁剑 攻击+5") : "物品"));
    const std::string body = list;
    velmora_mySmallMoney = 123456;
    peer_.sendFrame(0x1402, body);
    serverCalls(0x10002, [] { return PackageLayer::getInstance() != nullptr; });
    eng::headless::stepFrames(3);
    // A click on the second cell opens its popup.
    const eng::Vec2 m = VisibleRect::center();
    click({m.x + 10 + 79.5f + 39.75f, m.y - 75 + 264 - 33});
    eng::headless::stepFrames(2);
    PackageGridInfoLayer* info = PackageGridInfoLayer::getInstance();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getGridId(), 101);

    eng::SdlBackend::Pixels px = backend_->readPixels();
    ASSERT_EQ(px.width, 960);
    ASSERT_EQ(px.height, 540);
    ASSERT_TRUE(backend_->saveScreenshot(shot("bag.png")));
    velmora_mySmallMoney = 0;

    // The popup's yellow description text lies inside the popup's square.
    const eng::Vec2 corner = info->convertToWorldSpace(eng::Vec2(0, 0));
    const SDL_Point top = pixelOf({corner.x, corner.y + 320}), bottom = pixelOf({corner.x + 320, corner.y});
    const SDL_Rect square{top.x, top.y, bottom.x - top.x, bottom.y - top.y};
    Found yellow = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 200 && b < 80; });
    ASSERT_GT(yellow.count, 0) << "the description is drawn";
    EXPECT_TRUE(inside(yellow.bounds, square, 1)) << "and only inside the popup";
    // The first bag cell's item is drawn inside the table's top-left cell.
    const SDL_Point cell0 = pixelOf({m.x + 10 + 39.75f, m.y - 75 + 264 - 33});
    const uint32_t c = px.at(cell0.x, cell0.y);
    EXPECT_NE(c & 0xFFFFFF00u, 0u) << "something is drawn at the first cell";
    const SDL_Point outside = pixelOf({m.x + 400, m.y});
    EXPECT_NE(px.at(outside.x, outside.y), c) << "the cell differs from the map beside the panel";
}

TEST_F(SdlItemPanels, ShopShowsTabsTwoRowsOfItemsTheDetailAndBuy) {
    enterAndConnect();
    // The server: three tabs, then a page of seven items for the tab asked for.
    peer_.onFrame(0x1C44, [](const std::string&) {
        WireBytes w;
        w.u16(0).i32(5).u8(3);
        int id = 1;
        for (const char* name : {"药品", "装备", "宝石"}) w.i32(id++).str16(name);
        return LoopbackPeer::frame(0x1C45, w.str());
    });
    peer_.onFrame(0x1C07, [](const std::string&) {
        WireBytes w;
        w.u16(0).u8(1).i32(3).u8(0).str8("商城").i32(1000).i32(2).u8(7);
        const char* names[] = {"金疮药", "回神丹", "铁剑", "布衣", "草鞋", "玉佩", "头盔"};
        for (int i = 0; i < 7; ++i)
            w.i32(500 + i).i32(1).u16(20 + i).i32(100 * (i + 1)).str16(names[i]).str16(yellowText(names[i]));
        return LoopbackPeer::frame(0x1C08, w.str());
    });
    serverCalls(0x10004, [] { return StoreLayer::getInstance() != nullptr; });
    StoreLayer* shop = StoreLayer::getInstance();
    eng::headless::stepFrames(3);
    // A click on the third item shows its detail.
    const eng::Vec2 c = VisibleRect::center();
    click({c.x - 290 + 2 * 116 + 58, c.y + 80 + 40});
    eng::headless::stepFrames(2);
    EXPECT_EQ(shop->getSelected(), 2);

    eng::SdlBackend::Pixels px = backend_->readPixels();
    ASSERT_EQ(px.width, 960);
    ASSERT_EQ(px.height, 540);
    ASSERT_TRUE(backend_->saveScreenshot(shot("shop.png")));

    // The detail's yellow text is drawn in the detail view's box and nowhere else.
    const SDL_Point top = pixelOf({c.x - 290, c.y - 180 + 150}), bottom = pixelOf({c.x + 10, c.y - 180});
    const SDL_Rect box{top.x, top.y, bottom.x - top.x, bottom.y - top.y};
    Found yellow = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 200 && b < 80; });
    ASSERT_GT(yellow.count, 0) << "the detail is drawn";
    EXPECT_TRUE(inside(yellow.bounds, box, 1)) << "inside the detail view";
    // Both rows of the grid hold drawn cells: the first of each row differs from the frame
    // behind the grid's empty right part of the second row.
    const SDL_Point row1 = pixelOf({c.x - 290 + 58 - 20, c.y + 120}), row2 = pixelOf({c.x - 290 + 58 - 20, c.y + 40});
    const SDL_Point emptyCell = pixelOf({c.x - 290 + 4 * 116 + 58 - 20, c.y + 40});
    EXPECT_NE(px.at(row1.x, row1.y), px.at(emptyCell.x, emptyCell.y));
    EXPECT_NE(px.at(row2.x, row2.y), px.at(emptyCell.x, emptyCell.y));
}

TEST_F(SdlItemPanels, GangShowsHeaderNoticeMembersAndButtons) {
    enterAndConnect();
    WireBytes g;
    g.u16(0).i32(1).i32(2).str8("青云帮").str8("三级").u16(20).u16(50).i32(3).i32(88000);
    g.str16("同心协力，共创辉煌。每晚八点帮战，请准时参加。").str16("云中子");
    g.u16(5).u8(3);
    const char* names[] = {"剑客", "药师", "侠女"};
    for (int i = 0; i < 3; ++i) g.i32(1001 + i).u16(1).u8(2).str8(names[i]).str8("长老").i32(30 + i).i32(500 * (i + 1));
    g.u8(1).i32(7).str8("聚义").str8("一级").str8("攻击+5").i32(3);
    g.u8(0);
    peer_.sendFrame(0x1E04, g.str());
    ASSERT_TRUE(support::pumpUntil([] { return GangLayer::getInstance() != nullptr; }));
    GangLayer* gang = GangLayer::getInstance();
    eng::headless::stepFrames(2);
    // The members tab, by a click.
    const eng::Vec2 c = VisibleRect::center();
    click({c.x + 280, c.y - 170});
    eng::headless::stepFrames(2);
    ASSERT_EQ(gang->getTab(), GangLayer::TAB_MEMBERS);
    ASSERT_EQ(gang->numberOfCells(gang->getTable()), 3);

    eng::SdlBackend::Pixels px = backend_->readPixels();
    ASSERT_EQ(px.width, 960);
    ASSERT_EQ(px.height, 540);
    ASSERT_TRUE(backend_->saveScreenshot(shot("gang.png")));

    // Text is drawn (light pixels) in the rows' area, the header column and the notice's
    // place, each apart from the others.
    auto lightIn = [&](eng::Rect r) {
        const SDL_Point a = pixelOf({r.minX(), r.maxY()}), b = pixelOf({r.maxX(), r.minY()});
        int n = 0;
        for (int y = a.y; y < b.y; ++y)
            for (int x = a.x; x < b.x; ++x) {
                uint32_t p = px.at(x, y);
                if ((p >> 24) > 220 && ((p >> 16) & 0xFF) > 220 && ((p >> 8) & 0xFF) > 220) ++n;
            }
        return n;
    };
    const float right = VisibleRect::right().x, top = VisibleRect::top().y;
    EXPECT_GT(lightIn(eng::Rect(c.x - 350, c.y + 170 - 3 * 48, 400, 3 * 48)), 0) << "three member rows";
    EXPECT_EQ(lightIn(eng::Rect(c.x - 350, c.y + 170 - 6 * 48, 400, 2 * 48)), 0) << "and no more";
    EXPECT_GT(lightIn(eng::Rect(right - 360, top - 310, 120, 140)), 0) << "the header labels";
    EXPECT_GT(lightIn(eng::Rect(right - 430, top - 400, 260, 80)), 0) << "the notice";
}
