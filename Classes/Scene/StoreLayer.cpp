/*
 * Presents the shop as a modal layer with tabs, a list of items, a detail text and a buy button.
 * The tabs and the current page live in global shop data that this layer reads but does not own.
 * Pressing a tab only sends a request; the new page appears when updateData() is called after the
 * global data has changed. The selected index links the list to the detail text and to buying, and
 * it is checked against the current page each time it is used.
 */
#include "Scene/StoreLayer.h"

#include <cstdio>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_shop.h"
#include "Util/ResMgr.h"
#include "Util/VisibleRect.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TableViewCell.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/QNTableView.h"

namespace {
constexpr const char* kAtlas = "gameui/shop.plist";

// Falls back to an empty sprite when the picture is missing, so the caller can still size and
// place it.
eng::Scale9Sprite* frame(const char* name, const eng::Size& size) {
    eng::Scale9Sprite* s = eng::Scale9Sprite::create(name);
    if (!s) {
        eng::log("shop: picture %s is missing", name);
        s = eng::Scale9Sprite::create();
    }
    s->setPreferredSize(size);
    return s;
}

// Ignores a null child, so the result of a create call can be passed straight in. A negative tag
// means the child is added without one.
void place(eng::Node* parent, eng::Node* child, const eng::Vec2& anchor, const eng::Vec2& pos, int z, int tag = -1) {
    if (!child) return;
    child->setAnchorPoint(anchor);
    child->setPosition(pos);
    if (tag >= 0) parent->addChild(child, z, tag);
    else parent->addChild(child, z);
}

// The shown page's items: none when the page holds none.
int itemCount() { return velmora_shopData.items && velmora_shopData.propNum > 0 ? velmora_shopData.propNum : 0; }
} // namespace

StoreLayer* StoreLayer::_storeLayer = nullptr;

StoreLayer::StoreLayer() {
    // The first living layer holds the pointer. A second one opened meanwhile does not replace it,
    // and its destructor leaves the pointer alone because it clears only its own.
    if (!_storeLayer) _storeLayer = this;
}

StoreLayer::~StoreLayer() {
    if (_storeLayer == this) _storeLayer = nullptr;
}

StoreLayer* StoreLayer::create() {
    auto* layer = new StoreLayer;  // autoreleased by its base
    layer->init();
    return layer;
}

bool StoreLayer::init() {
    if (!CommonModalLayer::init()) return false;
    // Loaded before updateData() fills the table, since cellAtIndex() looks up item icons in this
    // frame cache.
    if (eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kAtlas) == 0)
        eng::log("shop: no frames from %s", kAtlas);
    const eng::Vec2 c = VisibleRect::center();
    const eng::Vec2 centre(0.5f, 0.5f), corner(0, 0);
    auto at = [&](float dx, float dy) { return eng::Vec2(c.x + dx, c.y + dy); };

    place(this, frame("gui/frame_1.png", eng::Size(600, 400)), centre, c, -1);
    place(this, frame("gui/title_blue.png", eng::Size(620, 80)), centre, at(0, 220), 0);
    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(eng::Vec2(0, 0));
    addChild(menu, 1);
    place(menu, QNButton::create("gui/btn_close.png", [this](eng::Ref* s) { onClickClose(s); }), centre, at(280, 220), 0);

    // The tabs are made once, from the tab list as it stands now.
    shownTabs_ = velmora_shopList.tabs ? velmora_shopList.count : 0;
    for (int i = 0; i < shownTabs_; ++i) {
        const VelmoraShopTabSt& tab = velmora_shopList.tabs[i];
        QNButton* b = QNButton::createWithScale9("tabbg1.png", tab.name ? tab.name : "", FontStyle::BUTTON,
                                                 eng::Size(80, 30), [this](eng::Ref* s) { onClickSubStore(s); });
        if (!b) continue;
        // The id travels in the tag, and onClickSubStore() sends it back as the page to fetch. It
        // is set here as well because place() passes on only tags of 0 or more.
        b->setTag(tab.id);
        // Tabs are 80 wide and 80 apart, so they touch: tab 0 is centred at -240 and tab 6 at 240.
        // Seven fit in the 600-wide frame; an eighth would be centred at 320, outside it.
        place(menu, b, centre, at(-240.0f + 80.0f * static_cast<float>(i), 176), 0, tab.id);
    }

    place(this, frame("gui/frame_1.png", eng::Size(580, 160)), corner, at(-290, 0), -1);
    table_ = QNTableView::create(this, eng::Size(580, 160));
    if (table_) {
        table_->setDelegate(this);
        table_->setDirection(eng::ScrollView::Direction::Vertical);
        table_->setFillOrder(eng::TableView::FillOrder::TopDown);
        place(this, table_, corner, at(-290, 0), 0);
    }
    // Always there, so that every later page can show its detail.
    detail_ = QNRichTextScrollView::create("", 0, eng::Size(300, 150));
    if (detail_) place(this, detail_, corner, at(-290, -180), 0);

    eng::RefString* buy = ResMgr::getInstance()->getString("buy");
    place(menu,
          QNButton::create("gui/nbtn_blue.png", buy->getCString(), FontStyle::BUTTON,
                           [this](eng::Ref* s) { onClickBuy(s); }),
          centre, at(240, -160), 0);
    // Comes last, because it fills the table and the detail view made above.
    updateData();
    return true;
}

// Call it after velmora_shopData has been replaced. The selection returns to the first item, since
// an old index would point at an unrelated item on the new page.
void StoreLayer::updateData() {
    shownItems_ = itemCount();
    if (table_) table_->reloadData();
    select(0);
}

void StoreLayer::select(int index) {
    // Stored even when the page is empty, so selected_ may be 0 with no item behind it;
    // onClickBuy() therefore checks the range again.
    selected_ = index;
    if (!detail_) return;
    if (index >= 0 && index < itemCount()) {
        const VelmoraShopItemSt& item = velmora_shopData.items[index];
        // Text and length are replaced together, so a missing text never goes with a leftover
        // length.
        detail_->setText(item.info ? item.info : "", item.info ? item.infoLen : 0);
    } else {
        detail_->setText("", 0);
    }
}

long StoreLayer::numberOfCells(eng::TableView*) { return itemCount(); }

eng::Size StoreLayer::cellSize(eng::TableView*) { return eng::Size(kCellWidth, kCellHeight); }

eng::TableViewCell* StoreLayer::cellAtIndex(eng::TableView* t, long idx) {
    eng::TableViewCell* cell = t->dequeueCell();
    const eng::Vec2 centre(0.5f, 0.5f);
    // The children are made once per cell and found again by tag, so a recycled cell only needs
    // new contents.
    if (!cell) {
        cell = eng::TableViewCell::create();
        place(cell, eng::Sprite::create(), centre, eng::Vec2(58, 40), 0, kIconTag);
        place(cell, QNLableTTF::create("", FontStyle::FONT_HEI, 20), centre, eng::Vec2(58, 40), 1, kNameTag);
        place(cell, eng::Sprite::create(), centre, eng::Vec2(20, 20), 2, kMarkTag);
        place(cell, QNLableTTF::create("", FontStyle::FONT_HEI, 20), centre, eng::Vec2(58, 20), 2, kPriceTag);
    }
    if (idx < 0 || idx >= itemCount()) return cell;
    const VelmoraShopItemSt& item = velmora_shopData.items[idx];
    if (auto* icon = dynamic_cast<eng::Sprite*>(cell->getChildByTag(kIconTag))) {
        // The longest 32-bit id, 4294967295, gives 10 digits plus ".png" and the terminator: 15
        // bytes, which fits.
        char name[16];
        std::snprintf(name, sizeof name, "%u.png", static_cast<unsigned>(item.bmpId));
        eng::SpriteFrame* f = eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
        if (f) icon->setSpriteFrame(f);
        else eng::log("shop: item frame %s is missing", name);
        // Hiding the icon keeps a recycled cell from showing the previous item's picture when this
        // one's frame is missing.
        icon->setVisible(f != nullptr);
    }
    if (auto* label = dynamic_cast<QNLableTTF*>(cell->getChildByTag(kNameTag))) label->setString(item.name ? item.name : "");
    if (auto* label = dynamic_cast<QNLableTTF*>(cell->getChildByTag(kPriceTag))) {
        // The longest 32-bit price, -2147483648, needs 12 bytes with its terminator.
        char price[16];
        std::snprintf(price, sizeof price, "%d", static_cast<int>(item.price));
        label->setString(price);
    }
    return cell;
}

void StoreLayer::cellTouched(eng::TableView*, eng::TableViewCell* cell) { select(static_cast<int>(cell->getIdx())); }

void StoreLayer::onClickSubStore(eng::Ref* sender) {
    auto* tab = dynamic_cast<eng::Node*>(sender);
    if (tab) velmora_send_13_4(tab->getTag());
}

void StoreLayer::onClickBuy(eng::Ref*) {
    VelmoraRole* me = GlobalData::getMainRole();
    if (!me) {
        eng::log("shop: buy without a main role, nothing sent");
        return;
    }
    // The page may have changed since the item was selected: with index 4 selected on a page that
    // now holds 3 items, nothing is sent.
    if (selected_ < 0 || selected_ >= itemCount()) {
        eng::log("shop: buy with item %d selected on a page of %d, nothing sent", selected_, itemCount());
        return;
    }
    velmora_send_buy(velmora_shopData.items[selected_], me->roleId);
}

// Removal may drop the last reference and destroy the layer, so no member may be used after this
// call. The destructor then clears _storeLayer if it points here.
void StoreLayer::onClickClose(eng::Ref*) { removeFromParentAndCleanup(true); }
