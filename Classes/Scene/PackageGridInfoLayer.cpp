/*
 * Builds the item popup of the inventory and turns its buttons into requests, either sent at once
 * or after a message box or input window. create closes the popup on screen and accepts only an
 * occupied record; init then adds the description and the buttons that the panel type, the worn
 * state and the record's bits allow. The sending handlers look the record up again in
 * PackageLayer's list and need a main role before anything goes out. The popup on screen is shared
 * through _gridInfo, which close, onExit and the destructor clear. Removal may destroy the popup,
 * so it comes last in a handler.
 */
#include "Scene/PackageGridInfoLayer.h"

#include <algorithm>
#include <climits>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_item.h"
#include "Net/velmora_shop.h"
#include "Scene/BattleLayer.h"
#include "Scene/GameScene.h"
#include "Tlv/TlvPacker.h"
#include "Tlv/Tlv_addData.h"
#include "Tlv/Tlv_addEditBox.h"
#include "Tlv/Tlv_callFunCode.h"
#include "Tlv/Tlv_clearData.h"
#include "Tlv/Tlv_closeWin.h"
#include "Tlv/Tlv_editbox.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_sendData.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/Touch.h"
#include "gui/QNButton.h"
#include "gui/QNRichTextScrollView.h"

namespace {
constexpr int kCloseItemInfo = 0x20003;
// Codes given to Tlv_sendData by the scripts that onClickDrop, onClickStore and
// onClickSellToSystem pack.
constexpr uint16_t kDropCode = 0x143F, kDepositCode = 0x1B1F, kRecycleCode = 0x1817;
constexpr int kMaxListedCount = 99;

// Bit n counted from 0 at the low end: flags 2 is binary 10, so bit 1 (holds an item) is set and
// bit 0 (open for use) is not.
constexpr bool bit(int16_t v, int n) { return (v >> n) & 1; }

// The record of the grid as it stands now, when it holds an item.
const VelmoraPackageGridSt* heldGrid(int gridId) {
    const VelmoraPackageGridSt* g = PackageLayer::getPackageGrid(gridId);
    // A record can exist for an empty grid, so finding it is not enough; bit 1 must be set as
    // well.
    return g && bit(g->flags, 1) ? g : nullptr;
}

// The main role's id; false (with a log line) without a main role: nothing is sent then.
bool mainRoleId(const char* action, int32_t* id) {
    VelmoraRole* me = GlobalData::getMainRole();
    if (!me) {
        eng::log("item popup: %s without a main role, nothing sent", action);
        return false;
    }
    *id = me->roleId;
    return true;
}

// "确定"/"取消" message box whose OK runs the script; Cancel closes window 0.
void confirmBox(const char* text, char* okScript, int okLen) {
    auto* box = new Tlv_msgbox();  // a builder; autoreleased by its base
    box->setText(getStringCopy(text));
    box->setOkCaption(getStringCopy("确定"));
    box->setCancelCaption(getStringCopy("取消"));
    box->setOkScript(okScript, okLen);
    int cancelLen = 0;
    char* cancel = TlvPacker::pack({new Tlv_closeWin(0)}, &cancelLen);
    box->setCancelScript(cancel, cancelLen);
    box->run();
}

// An input window builder with the prompt, OK caption, "取消" and a limit in characters.
Tlv_editbox* inputWindow(const char* prompt, const char* ok, int limit) {
    auto* window = new Tlv_editbox();  // a builder; autoreleased by its base
    window->setPrompt(getStringCopy(prompt));
    window->setOkCaption(getStringCopy(ok));
    window->setCancelCaption(getStringCopy("取消"));
    window->setInputLimit(limit);
    return window;
}

// Price and count come from parsePrice and parseCount, or the count is a plain 1, so both are
// positive and fit 32 bits.
void sendListing(int gridId, int32_t price, int32_t count) {
    int32_t roleId = 0;
    if (!mainRoleId("listing", &roleId)) return;
    velmora_send_19_7(price, count, roleId, 0, 0, 0, gridId);
}

// The count window of a listing; OK sends the listing and closes the popup on screen.
void askListedCount(int gridId, int32_t price) {
    // The limit of 2 characters matches kMaxListedCount. The confirm callback holds the grid id
    // and price rather than the popup, which may be gone when OK is pressed, and closes through
    // the static close for the same reason. The held count is read at OK, not when the window
    // opens, so a stack that shrank meanwhile lowers the limit.
    Tlv_editbox* window = inputWindow("请输入要出售的数量!", "确定", 2);
    window->setClientConfirm([gridId, price](const std::string& text) {
        const VelmoraPackageGridSt* g = heldGrid(gridId);
        const int count = PackageGridInfoLayer::parseCount(text, g ? g->count : 0);
        if (count < 0) {
            eng::log("listing: the count typed is not a number from 1 to what grid %d holds (at most %d); nothing sent",
                     gridId, kMaxListedCount);
            return;
        }
        sendListing(gridId, price, count);
        PackageGridInfoLayer::close();
    });
    window->run();
}
} // namespace

PackageGridInfoLayer* PackageGridInfoLayer::_gridInfo = nullptr;

PackageGridInfoLayer::PackageGridInfoLayer() {
    autorelease();
    // create has already emptied _gridInfo through close, so a popup made there always registers.
    if (!_gridInfo) _gridInfo = this;
}

PackageGridInfoLayer::~PackageGridInfoLayer() {
    // Covers a popup that was built but never put on the stage and so never had onExit called. The
    // comparison keeps a late destruction from unregistering a newer popup.
    if (_gridInfo == this) _gridInfo = nullptr;
}

void PackageGridInfoLayer::onExit() {
    // The handlers remove the popup directly instead of through close; clearing the pointer here
    // keeps getInstance and close from reaching a popup that has left the stage.
    if (_gridInfo == this) _gridInfo = nullptr;
    eng::Node::onExit();
}

void PackageGridInfoLayer::close() {
    if (PackageGridInfoLayer* open = _gridInfo) {
        // Emptied before the removal, which may run onExit and the destructor; both then find
        // nothing to clear. It also unregisters a popup that has no parent yet.
        _gridInfo = nullptr;
        open->removeFromParentAndCleanup(true);
    }
}

PackageGridInfoLayer* PackageGridInfoLayer::create(PackageLayer::PackageType type, const VelmoraPackageGridSt* grid,
                                                   bool equipped, const eng::Vec2& point) {
    // Comes before the record is tested, so asking for an empty grid still closes the open popup.
    close();
    if (!grid || !bit(grid->flags, 1)) return nullptr;
    auto* popup = new PackageGridInfoLayer;  // autoreleased
    if (!popup->init(type, *grid, equipped, point)) return nullptr;
    return popup;
}

bool PackageGridInfoLayer::init(PackageLayer::PackageType type, const VelmoraPackageGridSt& grid, bool equipped,
                                const eng::Vec2& point) {
    gridId_ = grid.gridId;
    setContentSize(eng::Size(kSide, kSide));
    if (eng::Scale9Sprite* bg = eng::Scale9Sprite::create("gui/frame_9.png")) {
        bg->setPreferredSize(eng::Size(kSide, kSide));
        bg->setAnchorPoint(eng::Vec2(0, 0));
        bg->setPosition(eng::Vec2(0, 0));
        bg->setOpacity(200);
        addChild(bg, -10);
    }
    eng::log("infolen:%d", static_cast<int>(grid.infoLen));
    if (grid.info && grid.infoLen > 0) {
        // 280 x 240 at (20, 60) covers x 20 to 300 and y 60 to 300 of the 320 square, which leaves
        // the bottom 60 for the buttons.
        if (QNRichTextScrollView* text = QNRichTextScrollView::create(grid.info, grid.infoLen, eng::Size(280, 240))) {
            text->setPosition(eng::Vec2(20, 60));
            text->setName("info");
            addChild(text);
        }
    }

    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(eng::Vec2(0, 0));
    addChild(menu, 1);
    auto button = [&](const char* caption, const eng::Vec2& anchor, const eng::Vec2& pos,
                      void (PackageGridInfoLayer::*handler)(eng::Ref*)) {
        // A button whose picture cannot be made is left out and the popup opens without it. The
        // caption doubles as the node name.
        QNButton* b = QNButton::create("gui/nbtn_blue.png", caption, [this, handler](eng::Ref* s) { (this->*handler)(s); });
        if (!b) return;
        b->setAnchorPoint(anchor);
        b->setPosition(pos);
        b->setName(caption);
        menu->addChild(b);
    };
    const eng::Vec2 left(0, 0), middle(160, 10);
    if (equipped) {
        // Taking off goes through the same handler and message as using; only the grid id, here
        // that of a worn slot, tells them apart.
        if (type == PackageLayer::PACKAGE_BAG) button("卸下", eng::Vec2(0.5f, 0), middle, &PackageGridInfoLayer::onClickUse);
        else if (type == PackageLayer::PACKAGE_SHOW_IN_CHAT)
            button("展示", left, middle, &PackageGridInfoLayer::onClickShowInChat);
    } else {
        // Flags bit 0 opens "使用" in the bag; elsewhere a usage bit decides: 2 for recycling and
        // listing, 3 for battle, 4 for feeding. A usage of 12 (bits 2 and 3) gets a button in the
        // recycle, listing and battle panels but none in the pet panel.
        switch (type) {
        case PackageLayer::PACKAGE_BAG:
            if (bit(grid.flags, 0)) button("使用", left, eng::Vec2(10, 10), &PackageGridInfoLayer::onClickUse);
            button("丢弃", eng::Vec2(1, 0), eng::Vec2(310, 10), &PackageGridInfoLayer::onClickDrop);
            break;
        case PackageLayer::PACKAGE_DEPOSIT: button("存入", left, middle, &PackageGridInfoLayer::onClickStore); break;
        case PackageLayer::PACKAGE_SHOW_IN_CHAT:
            button("展示", left, middle, &PackageGridInfoLayer::onClickShowInChat);
            break;
        case PackageLayer::PACKAGE_USE_IN_PK:
            if (bit(grid.usage, 3)) button("使用", left, middle, &PackageGridInfoLayer::onClickUseInPk);
            break;
        case PackageLayer::PACKAGE_FEED_PET:
            if (bit(grid.usage, 4)) button("喂养", left, middle, &PackageGridInfoLayer::onClickFeedPet);
            break;
        case PackageLayer::PACKAGE_SELL_TO_SYSTEM:
            if (bit(grid.usage, 2)) button("回收", left, middle, &PackageGridInfoLayer::onClickSellToSystem);
            break;
        case PackageLayer::PACKAGE_ADD_TO_MY_SHOP:
            if (bit(grid.usage, 2)) button("上架", left, middle, &PackageGridInfoLayer::onClickAddToMyShop);
            break;
        }
    }

    place(point);
    eng::TouchListener* listener = eng::TouchListener::forwardingTo(this);
    listener->setSwallowTouches(true);
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(listener, this);
    return true;
}

// Moves the square down and left in whole sides until it ends below the top and right edges, then
// clamps at 0. With the top at 640, a y of 400 reaches 720 and becomes 80; a y of 320 reaches
// exactly 640, which counts as too high, and becomes 0. The right edge works the same way.
void PackageGridInfoLayer::place(eng::Vec2 p) {
    const float top = VisibleRect::top().y, right = VisibleRect::right().x;
    while (p.y + kSide >= top) p.y -= kSide;
    if (p.y < 0) p.y = 0;
    while (p.x + kSide >= right) p.x -= kSide;
    if (p.x < 0) p.x = 0;
    setPosition(p);
}

bool PackageGridInfoLayer::onTouchBegan(eng::Touch* touch) {
    eng::Node* parent = getParent();
    // The popup's position is in its parent's space, so the touch is converted to that space
    // before the comparison. close may destroy this object; no member is read after it.
    const eng::Vec2 at = parent ? parent->convertToNodeSpace(touch->getLocation()) : touch->getLocation();
    if (!eng::Rect(getPositionX(), getPositionY(), kSide, kSide).containsPoint(at)) close();
    return true;  // claimed and swallowed: nothing below hears it
}
void PackageGridInfoLayer::onTouchMoved(eng::Touch*) {}
void PackageGridInfoLayer::onTouchEnded(eng::Touch*) {}
void PackageGridInfoLayer::onTouchCancelled(eng::Touch*) {}

void PackageGridInfoLayer::onClickClose(eng::Ref*) { removeFromParentAndCleanup(true); }

void PackageGridInfoLayer::onClickUse(eng::Ref*) {
    const VelmoraPackageGridSt* g = heldGrid(gridId_);
    // Asked again at the press, because an update may have emptied or locked the grid since the
    // button was made.
    if (!g || !bit(g->flags, 0)) return;
    int32_t roleId = 0;
    if (!mainRoleId("use", &roleId)) return;
    velmora_send_5_6(roleId, gridId_);
    removeFromParentAndCleanup(true);
}

void PackageGridInfoLayer::onClickShowInChat(eng::Ref*) {}

void PackageGridInfoLayer::onClickDrop(eng::Ref*) {
    const VelmoraPackageGridSt* g = heldGrid(gridId_);
    if (!g || !bit(g->flags, 0)) return;
    int32_t roleId = 0;
    if (!mainRoleId("drop", &roleId)) return;
    int len = 0;
    // The role id and grid id are packed into the script now, in the order the request carries
    // them, so OK acts on this grid even if the popup has gone by then. Until OK is pressed
    // nothing is sent.
    char* ok = TlvPacker::pack({new Tlv_clearData, new Tlv_addData(roleId, 4), new Tlv_addData(gridId_, 4),
                                new Tlv_sendData(kDropCode), new Tlv_callFunCode(kCloseItemInfo, 0, 0, 0, 0, 0)},
                               &len);
    confirmBox("您确定要丢弃此物品么?", ok, len);
}

void PackageGridInfoLayer::onClickStore(eng::Ref*) {
    const VelmoraPackageGridSt* g = heldGrid(gridId_);
    if (!g) return;
    int32_t roleId = 0;
    if (!mainRoleId("deposit", &roleId)) return;
    // A single item needs no question: the count goes out as the text "1" and the popup closes.
    // From 2 upward the window asks, and its limit of 2 characters keeps the answer to 99 at most.
    if (g->count < 2) {
        velmora_send_12_17(roleId, gridId_, "1");
        removeFromParentAndCleanup(true);
        return;
    }
    Tlv_editbox* window = inputWindow("请输入要存入的数量!", "存入", 2);
    int len = 0;
    // The data follows the order of the direct call above, role id, grid id, count, with the edit
    // box in the place of the fixed "1".
    char* ok = TlvPacker::pack({new Tlv_clearData, new Tlv_addData(roleId, 4), new Tlv_addData(gridId_, 4),
                                new Tlv_addEditBox, new Tlv_sendData(kDepositCode)},
                               &len);
    window->setOkScript(ok, len);
    window->run();
}

void PackageGridInfoLayer::onClickUseInPk(eng::Ref*) {
    GameScene* scene = GameScene::curGameScene;
    if (!scene) {
        eng::log("PackageGridInfoLayer::onClickUseInPk, scene==null");
        removeFromParentAndCleanup(true);
        return;
    }
    // The cast gives null both when no child has the tag and when the child is of another type, so
    // one test covers the two.
    auto* battle = dynamic_cast<BattleLayer*>(scene->getChildByTag(GameScene::kBattleLayerTag));
    if (!battle) {
        eng::log("PackageGridInfoLayer::onClickUseInPk, battle==null");
        removeFromParentAndCleanup(true);
        return;
    }
    // This removes the inventory and this popup with it: nothing of either is touched after.
    battle->usePackageObj(gridId_);
}

void PackageGridInfoLayer::onClickFeedPet(eng::Ref*) {
    if (!heldGrid(gridId_)) return;
    int32_t roleId = 0;
    if (!mainRoleId("feed", &roleId)) return;
    // The two pet values are those PackageLayer::cellTouched set after create; without setPetId
    // they are 0.
    velmora_send_5_30(roleId, petA_, petB_, gridId_);
    removeFromParentAndCleanup(true);
}

void PackageGridInfoLayer::onClickSellToSystem(eng::Ref*) {
    if (!heldGrid(gridId_)) return;
    int32_t roleId = 0;
    if (!mainRoleId("recycle", &roleId)) return;
    int len = 0;
    char* ok = TlvPacker::pack({new Tlv_clearData, new Tlv_addData(roleId, 4), new Tlv_addData(gridId_, 4),
                                new Tlv_sendData(kRecycleCode), new Tlv_callFunCode(kCloseItemInfo, 0, 0, 0, 0, 0)},
                               &len);
    confirmBox("您确定要回收此物品么?", ok, len);
}

void PackageGridInfoLayer::onClickAddToMyShop(eng::Ref*) {
    const VelmoraPackageGridSt* g = heldGrid(gridId_);
    if (!g) return;
    if (g->count < 1) {
        removeFromParentAndCleanup(true);
        return;
    }
    int32_t roleId = 0;
    if (!mainRoleId("listing", &roleId)) return;
    // Copied to a local so that the callback captures the number and not this popup, which can be
    // destroyed while the price window is still open.
    const int gridId = gridId_;
    Tlv_editbox* window = inputWindow("请输入出售的价格!", "确定", 12);
    window->setClientConfirm([gridId](const std::string& text) {
        const long long price = parsePrice(text);
        if (price < 0) {
            eng::log("listing: the price typed is not a number from 1 to 2147483647; nothing sent");
            return;
        }
        // Looked up again because the grid may have been emptied while the price was typed. One
        // item is listed directly; more lead to the count window, which takes the price along.
        const VelmoraPackageGridSt* held = heldGrid(gridId);
        if (!held || held->count < 1) {
            eng::log("listing: grid %d holds nothing any more; nothing sent", gridId);
            return;
        }
        if (held->count == 1) sendListing(gridId, static_cast<int32_t>(price), 1);
        else askListedCount(gridId, static_cast<int32_t>(price));
    });
    window->run();
}

long long PackageGridInfoLayer::parsePrice(const std::string& text) {
    // Ten digits are enough for 2147483647, and even 9999999999 fits a long long, so the sum below
    // cannot overflow. The window lets 12 characters through; 11 or 12 are refused here.
    if (text.empty() || text.size() > 10) return -1;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    // The upper bound makes the callers' cast to int32_t exact: "2147483648" gives -1, as does
    // "0", while "007" gives 7.
    return v >= 1 && v <= INT_MAX ? v : -1;
}

int PackageGridInfoLayer::parseCount(const std::string& text, int held) {
    const long long v = parsePrice(text);
    // A refused text arrives as -1 and fails the first test. With 250 held the limit is 99; with 5
    // held "6" gives -1; with 0 held no number passes.
    return v >= 1 && v <= std::min(kMaxListedCount, held) ? static_cast<int>(v) : -1;
}
