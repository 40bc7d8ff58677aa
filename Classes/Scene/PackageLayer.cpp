/*
 * Draws the inventory panel and keeps the list of grid records behind it. updatePackageGridList
 * merges incoming records into the static list without drawing; updateData must follow for an open
 * panel to show them. Ids from 0 up to kSlotCount are the worn slots, drawn by updateWored as
 * buttons or labels, while the table's cells show the ids from kFirstBagGrid on. A touch on an
 * occupied one of either kind opens a PackageGridInfoLayer for its record. The list does not
 * belong to a panel: it outlives it until freePackageGrids, and _packageLayer names the panel that
 * is open.
 */
#include "Scene/PackageLayer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_item.h"
#include "Net/velmora_msgParse.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneUILayer.h"
#include "Scene/PackageGridInfoLayer.h"
#include "Tlv/TlvScriptCopy.h"
#include "Util/AnimationRole.h"
#include "Tlv/Tlv_Node.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TableViewCell.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"
#include "gui/QNTableView.h"
#include "gui/RichText.h"

namespace {
constexpr bool bit(int16_t v, int n) { return (v >> n) & 1; }
// Takes null, so the result of getPackageGrid can be passed straight in: a grid without a record
// counts as empty.
bool occupied(const VelmoraPackageGridSt* g) { return g && bit(g->flags, 1); }

const char* titleOf(PackageLayer::PackageType t) {
    switch (t) {
    case PackageLayer::PACKAGE_BAG: return "包裹";
    case PackageLayer::PACKAGE_DEPOSIT: return "存入钱庄";
    case PackageLayer::PACKAGE_SHOW_IN_CHAT: return "聊天展示";
    case PackageLayer::PACKAGE_USE_IN_PK: return "使用物品";
    case PackageLayer::PACKAGE_FEED_PET: return "宠物喂养";
    case PackageLayer::PACKAGE_SELL_TO_SYSTEM: return "回收物品";
    case PackageLayer::PACKAGE_ADD_TO_MY_SHOP: return "商品上架";
    }
    return "";
}

// Pictures for empty worn slots. Slots 5 and 9 share one; 0 to 2 and anything above 10 get the
// general one.
const char* slotLabel(int i) {
    switch (i) {
    case 3: return "gui/str_toukui.png";
    case 4: return "gui/str_yifu.png";
    case 5:
    case 9: return "gui/str_shouzuo.png";
    case 6: return "gui/str_wuqi.png";
    case 7: return "gui/str_guazhui.png";
    case 8: return "gui/str_yvpei.png";
    case 10: return "gui/str_xiezi.png";
    default: return "gui/str_qita.png";
    }
}

// The panel's own styles: stroked, unlike the shared ones.
FontStyle titleStyle() {
    FontStyle s(34, FontStyle::FONT_LISHU, eng::Color3B(219, 206, 147));
    s.strokeSize = 1;
    s.strokeColor = eng::Color3B(0, 0, 0);
    return s;
}
FontStyle buttonStyle() {
    FontStyle s(18, FontStyle::FONT_HEI, eng::Color3B(252, 213, 98));
    s.strokeSize = 1;
    s.strokeColor = eng::Color3B(0, 0, 0);
    return s;
}

const eng::Color3B kGrey(128, 128, 128);
const eng::Color3B kWhite(255, 255, 255);

// Icon numbers name atlas frames only; a missing frame leaves an empty sprite.
std::string iconFrame(uint16_t icon) {
    // The longest name, "65535.png", takes 10 bytes with its terminator.
    char name[16];
    std::snprintf(name, sizeof name, "%u.png", static_cast<unsigned>(icon));
    return name;
}

eng::Scale9Sprite* nineSlice(const char* name, const eng::Size& size) {
    eng::Scale9Sprite* s = eng::Scale9Sprite::create(name);
    if (!s) {
        eng::log("inventory: picture %s is missing", name);
        // An empty sprite stands in for a missing picture, so the callers can go on sizing and
        // placing it.
        s = eng::Scale9Sprite::create();
    }
    // A width of 0 keeps the picture's own size; build uses this for the title bar, whose height
    // it needs.
    if (s && size.width > 0) s->setPreferredSize(size);
    return s;
}

void addAt(eng::Node* parent, eng::Node* child, const eng::Vec2& anchor, const eng::Vec2& pos, int z,
           int tag = -1) {
    // Callers pass the result of a create call directly, so a failed one is dropped here and the
    // rest of the panel is still built. A negative tag means the child is added without one.
    if (!child) return;
    child->setAnchorPoint(anchor);
    child->setPosition(pos);
    if (tag >= 0) parent->addChild(child, z, tag);
    else parent->addChild(child, z);
}
} // namespace

PackageLayer* PackageLayer::_packageLayer = nullptr;
VelmoraPackageGridSt* PackageLayer::velmora_packageGridListHead = nullptr;

PackageLayer* PackageLayer::getInstance() { return _packageLayer; }

PackageLayer::PackageLayer(PackageType type) : type_(type) {
    // Only the first panel registers; create empties the pointer beforehand so that its new panel
    // does.
    if (!_packageLayer) _packageLayer = this;
}

PackageLayer::~PackageLayer() {
    // A replaced panel may be destroyed after its successor has registered; the comparison keeps
    // it from unregistering the new one.
    if (_packageLayer == this) _packageLayer = nullptr;
    // Only the bag moves the scene's UI layer back to the origin when it goes; the other panel
    // types leave it where it is.
    if (type_ == PACKAGE_BAG && GameScene::curGameScene) {
        if (GameSceneUILayer* ui = GameScene::curGameScene->getUILayer()) ui->setPosition(eng::Vec2(0, 0));
    }
}

const VelmoraPackageGridSt* PackageLayer::getPackageGrid(int gridId) {
    // Records stand in order of arrival, not of id, so the search walks the list until the id
    // matches. The pointer stays owned by the list and is void after freePackageGrids.
    for (const VelmoraPackageGridSt* g = velmora_packageGridListHead; g; g = g->next)
        if (g->gridId == gridId) return g;
    return nullptr;
}

// An item is grey when its grid is not open (flags bit 0), or when this panel's purpose needs a
// usage bit it lacks. With flags 3 and usage 8 (bit 3) it is white in the battle panel and grey in
// the pet panel.
bool PackageLayer::isGrey(const VelmoraPackageGridSt& g) const {
    if (!bit(g.flags, 0)) return true;
    if (type_ == PACKAGE_USE_IN_PK && !bit(g.usage, 3)) return true;
    if (type_ == PACKAGE_FEED_PET && !bit(g.usage, 4)) return true;
    return false;
}

// Offset from the screen centre: slots 0 to 2 form a row at the top, 3 to 6 a column on the left,
// 7 and up a column on the right, 76 apart. Slot 1 is at (-174, 149), slot 4 at (-290, -1), slot 8
// at (-62, -1).
eng::Vec2 PackageLayer::slotOffset(int i) {
    if (i <= 2) return eng::Vec2(-250.0f + 76.0f * i, 149);
    if (i <= 6) return eng::Vec2(-290, 75.0f - 76.0f * (i - 3));
    return eng::Vec2(-62, 75.0f - 76.0f * (i - 7));
}

bool PackageLayer::init() {
    if (!CommonModalLayer::init()) return false;
    build();
    return true;
}

void PackageLayer::build() {
    // The frames are loaded first because the table's cells, filled by reloadData below, look
    // their icons up in the cache by name.
    if (eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kAtlas) == 0)
        eng::log("inventory: no frames from %s", kAtlas);
    const eng::Vec2 m = VisibleRect::center();
    auto at = [&](float dx, float dy) { return eng::Vec2(m.x + dx, m.y + dy); };
    const eng::Vec2 centre(0.5f, 0.5f), corner(0, 0);

    addAt(this, nineSlice("gui/frame_1.png", eng::Size(705, 430)), centre, m, 0);
    eng::Scale9Sprite* bar = nineSlice("gui/title_blue.png", eng::Size());
    // Stretches the bar to 765 across and keeps the height its picture came with.
    if (bar) bar->setPreferredSize(eng::Size(765, bar->getContentSize().height));
    addAt(this, bar, centre, at(0, 235), 1);
    int len = 0;
    const char* text = titleOf(type_);
    char* title = RichText::wrapFontStyle(text, static_cast<int>(std::strlen(text)), titleStyle(), &len);
    if (title) {
        addAt(this, RichText::create(title, len), centre, at(0, 235), 2);
        // The wrapped title is a separate buffer that this method has to free once the text node
        // is made.
        std::free(title);
    }

    eng::Menu* menu = eng::Menu::create();
    // With the menu at the origin, a button's position is also its position in the panel;
    // onClickWeaponedObj relies on that when it places the popup.
    menu->setPosition(eng::Vec2(0, 0));
    addChild(menu, 4, kMenuTag);
    addAt(menu, QNButton::create("gui/btn_close.png", [this](eng::Ref* s) { onClickClose(s); }), centre,
          at(332, 235), 0);

    addAt(this, nineSlice("gui/frame_2.png", eng::Size(330, 400)), corner, at(-340, -203), 1);
    addAt(this, eng::Sprite::create("gui/bg_role.png"), centre, at(-172, -25), 1);
    // The main role's figure, standing; left out without a main role or a look.
    if (VelmoraRole* me = GlobalData::getMainRole()) {
        if (AnimationRole* figure = me->lookType ? VelmoraRole::createRoleActionByType(me->lookType) : nullptr) {
            if (!figure->play("stand_8", 1)) eng::log("inventory: the look %s has no stand_8", me->lookType);
            figure->setPosition(at(-172, -85));
            addChild(figure, 2, kRoleFigureTag);
        }
    }

    addAt(this, nineSlice("gui/frame_2.png", eng::Size(340, 339)), corner, at(-1, -143), 1);
    // The table covers x 10 to 328 and y -75 to 189 from the centre, inside the frame's -1 to 339
    // and -143 to 196; the strip left below it holds the money.
    QNTableView* table = QNTableView::create(this, eng::Size(318, 264));
    if (table) {
        table->setDelegate(this);
        table->setDirection(eng::ScrollView::Direction::Vertical);
        table->setFillOrder(eng::TableView::FillOrder::TopDown);
        addAt(this, table, corner, at(10, -75), 2);
        // Kept for updateData, which tests it because the table may not have been made.
        table_ = table;
        table->reloadData();
    }

    addAt(this, eng::Sprite::create("gui/gold_coin.png"), eng::Vec2(0.5f, 0), at(30, -123), 2);
    addAt(this, nineSlice("gui/bg_slot.png", eng::Size(230, 27)), corner, at(48, -121), 2);
    char money[16];
    std::snprintf(money, sizeof money, "%u", static_cast<unsigned>(velmora_mySmallMoney));
    addAt(this, QNLableTTF::create(money, FontStyle::FONT_HEI, 20), corner, at(68, -119), 3);

    if (type_ == PACKAGE_BAG) {
        const FontStyle style = buttonStyle();
        addAt(menu, QNButton::create("gui/nbtn_blue.png", "打开商城", style,
                                     [this](eng::Ref* s) { onClickOpenShop(s); }),
              centre, at(98, -180), 0);
        addAt(menu, QNButton::create("gui/nbtn_blue.png", "整理", style, [this](eng::Ref* s) { onClickSort(s); }),
              centre, at(248, -180), 0);
    }
    // Has to come after the menu is added: updateWored finds it by kMenuTag and draws no slot
    // without it.
    updateWored();
}

void PackageLayer::updateData() {
    if (table_) table_->reloadData();
    updateWored();
    // An open popup whose grid the update emptied has nothing left to act on.
    if (PackageGridInfoLayer* popup = PackageGridInfoLayer::getInstance()) {
        // Looked up by the popup's id after the list has changed; a missing record and one whose
        // item is gone both close it.
        const VelmoraPackageGridSt* g = getPackageGrid(popup->getGridId());
        if (!occupied(g)) PackageGridInfoLayer::close();
    }
}

void PackageLayer::updateWored() {
    auto* menu = dynamic_cast<eng::Menu*>(getChildByTag(kMenuTag));
    if (!menu) return;
    const eng::Vec2 m = VisibleRect::center();
    for (int i = 0; i < kSlotCount; ++i) {
        const eng::Vec2 off = slotOffset(i);
        // Cut to whole pixels: with the centre at x 426.5, slot 0 falls on 176.5 and is drawn at
        // 176.
        const eng::Vec2 p(static_cast<float>(static_cast<int>(m.x + off.x)),
                          static_cast<float>(static_cast<int>(m.y + off.y)));
        // Frame, label and button are all removed by tag before the slot is drawn again, so
        // repeated updates do not pile up nodes and a slot that was filled or emptied keeps
        // nothing of its former state.
        removeChildByTag(kSlotFrameTag + i);
        addAt(this, nineSlice("gui/cell_bule3.png", eng::Size(60, 60)), eng::Vec2(0.5f, 0.5f), p, 2,
              kSlotFrameTag + i);
        removeChildByTag(kSlotLabelTag + i);
        menu->removeChildByTag(kSlotButtonTag + i);
        const VelmoraPackageGridSt* g = getPackageGrid(i);
        if (occupied(g)) {
            QNButton* b = QNButton::create(iconFrame(g->picture), [this](eng::Ref* s) { onClickWeaponedObj(s); });
            // Without a button the slot shows its bare frame; the label is for empty slots only.
            if (!b) continue;
            b->setScale(0.8f);
            // The slot number itself travels in the pointer, and onClickWeaponedObj turns it back.
            // Slot 0 is a null pointer, so null there is a valid value and not a missing one.
            b->setUserData(reinterpret_cast<void*>(static_cast<intptr_t>(i)));
            b->setColor(isGrey(*g) ? kGrey : kWhite);
            addAt(menu, b, eng::Vec2(0.5f, 0.5f), p, 0, kSlotButtonTag + i);
        } else {
            addAt(this, eng::Sprite::create(slotLabel(i)), eng::Vec2(0.5f, 0.5f), p, 3, kSlotLabelTag + i);
        }
    }
}

// A fixed number, whatever the list holds: a grid without a record still gets its cell, drawn
// empty and locked.
long PackageLayer::numberOfCells(eng::TableView*) { return kCellCount; }

eng::Size PackageLayer::cellSize(eng::TableView*) { return eng::Size(kCellWidth, kCellHeight); }

eng::TableViewCell* PackageLayer::cellAtIndex(eng::TableView* t, long idx) {
    // A reused cell still carries the picture, colour and lock of the grid it showed before. Its
    // children are built once and found by tag, and what differs between grids is set again on
    // each call.
    eng::TableViewCell* cell = t->dequeueCell();
    const eng::Vec2 mid(kCellWidth / 2, kCellHeight / 2);
    if (!cell) {
        cell = eng::TableViewCell::create();
        addAt(cell, nineSlice("gui/cell_bule3.png", eng::Size(60, 60)), eng::Vec2(0.5f, 0.5f), mid, 0, kCellBgTag);
        addAt(cell, eng::Sprite::create(), eng::Vec2(0.5f, 0.5f), mid, 0, kCellItemTag);
        addAt(cell, eng::Sprite::create("gui/lock.png"), eng::Vec2(0.5f, 0.5f), mid, 1, kCellLockTag);
    }
    // The background is set up again each time the cell is shown; it stays under the item.
    if (auto* bg = dynamic_cast<eng::Scale9Sprite*>(cell->getChildByTag(kCellBgTag)))
        bg->setPreferredSize(eng::Size(60, 60));
    const VelmoraPackageGridSt* g = getPackageGrid(static_cast<int>(idx) + kFirstBagGrid);
    if (auto* item = dynamic_cast<eng::Sprite*>(cell->getChildByTag(kCellItemTag))) {
        eng::SpriteFrame* frame =
            occupied(g) ? eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(iconFrame(g->picture)) : nullptr;
        if (occupied(g)) {
            if (frame) item->setSpriteFrame(frame);
            else eng::log("inventory: item frame %s is missing", iconFrame(g->picture).c_str());
            item->setScale(0.8f);
            item->setColor(isGrey(*g) ? kGrey : kWhite);
            // Without its frame the item is hidden, since the sprite may still hold the picture of
            // an earlier grid.
            item->setVisible(frame != nullptr);
        } else {
            item->setVisible(false);
        }
    }
    if (eng::Node* lock = cell->getChildByTag(kCellLockTag)) {
        // No record, or one with flags bit 0 clear, shows the lock. An occupied grid with flags 2
        // therefore shows a grey item with the lock above it.
        const bool usable = g && bit(g->flags, 0);
        lock->setVisible(!usable);
        lock->setScale(0.5f);
    }
    return cell;
}

void PackageLayer::cellTouched(eng::TableView*, eng::TableViewCell* cell) {
    // Done before the record is looked at, so touching an empty cell simply closes the open popup.
    PackageGridInfoLayer::close();
    const VelmoraPackageGridSt* g = getPackageGrid(static_cast<int>(cell->getIdx()) + kFirstBagGrid);
    if (!occupied(g)) return;
    eng::log("x:%f,y:%f", static_cast<double>(cell->getPositionX()), static_cast<double>(cell->getPositionY()));
    // The cell's origin as it stands on screen, scrolling included, in the panel's space.
    const eng::Vec2 at = convertToNodeSpace(cell->convertToWorldSpace(eng::Vec2(0, 0)));
    PackageGridInfoLayer* popup = PackageGridInfoLayer::create(type_, g, false, at);
    if (!popup) return;
    // Set before the popup is on the panel, so its feed button cannot be pressed while the two
    // values are still 0.
    if (type_ == PACKAGE_FEED_PET) popup->setPetId(feedPetA_, feedPetB_);
    addChild(popup, 10);
}

void PackageLayer::onClickClose(eng::Ref*) { removeFromParentAndCleanup(true); }

void PackageLayer::onClickSort(eng::Ref*) {
    VelmoraRole* role = GlobalData::getMainRole();
    if (!role) return;
    // Only asks for the sorting of the bag's id range; the list here stays as it is until records
    // come in through updatePackageGridList.
    velmora_send_5_34(role->roleId, kFirstBagGrid, kLastBagGrid);
}

void PackageLayer::onClickOpenShop(eng::Ref*) {
    if (!GlobalData::getMainRole() || !g_rootnode) return;
    Tlv_Node* node = g_rootnode->getChildById(2);
    // Runs the script held by child 2 of the root node; when the node or its script is missing, or
    // the length is not positive, the press does nothing.
    if (!node || !node->getTlv() || node->getTlvLen() <= 0) return;
    TlvScriptCopy script(node->getTlv(), node->getTlvLen());
    script.run();
}

void PackageLayer::onClickWeaponedObj(eng::Ref* sender) {
    PackageGridInfoLayer::close();
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (!node) return;
    const int gridId = static_cast<int>(reinterpret_cast<intptr_t>(node->getUserData()));
    const VelmoraPackageGridSt* g = getPackageGrid(gridId);
    if (!g) return;
    eng::log("gridId:%d is clicked", gridId);
    // Opened as worn, so the popup offers at most one button. create returns null for a record
    // without an item, and then nothing is added.
    if (PackageGridInfoLayer* popup = PackageGridInfoLayer::create(type_, g, true, node->getPosition()))
        addChild(popup, 10);
}

PackageLayer* PackageLayer::create(PackageType type) {
    if (_packageLayer) {
        // Cleared here as well: a panel that is on no parent is not destroyed by leaving it.
        PackageLayer* open = _packageLayer;
        _packageLayer = nullptr;
        // With the pointer already empty, the new panel below registers itself even if the old one
        // is still alive.
        open->removeFromParent();
    }
    auto* layer = new PackageLayer(type);  // autoreleased by its base
    layer->init();
    return layer;
}

void PackageLayer::freePackageGrids() {
    while (VelmoraPackageGridSt* g = velmora_packageGridListHead) {
        // The head moves on before the record is freed, since its next link cannot be read
        // afterwards. The loop ends with an empty list, ready for new records.
        velmora_packageGridListHead = g->next;
        VELMORA_FREE(g->info);
        VELMORA_FREE(g);
    }
}

// Merges by grid id: a known grid is overwritten in its place, a new one goes to the end, and
// grids not mentioned stay. The list takes over each record's info, while the array itself remains
// the caller's. If an id occurs twice in one batch, the later record wins.
void PackageLayer::updatePackageGridList(int16_t count, VelmoraPackageGridSt* grids) {
    if (!grids) return;
    for (int i = 0; i < count; ++i) {
        VelmoraPackageGridSt& in = grids[i];
        // tail points at the link that leads to the match, or at the last, empty link when there
        // is none, so a new record can be hung there without a special case for an empty list.
        VelmoraPackageGridSt** tail = &velmora_packageGridListHead;
        while (*tail && (*tail)->gridId != in.gridId) tail = &(*tail)->next;
        VelmoraPackageGridSt* cell = *tail;
        if (!cell) {
            cell = static_cast<VelmoraPackageGridSt*>(VELMORA_MALLOC(sizeof(VelmoraPackageGridSt)));
            if (!cell) {
                eng::log("inventory cell %d dropped: no memory", in.gridId);
                // The info was handed over with the record, so it is freed even though the record
                // is dropped.
                VELMORA_FREE(in.info);
                in.info = nullptr;
                continue;
            }
            *tail = cell;
        } else if (cell->info != in.info) {
            VELMORA_FREE(cell->info);
        }
        VelmoraPackageGridSt* next = cell->next;
        *cell = in;
        // The copy above also overwrote the link with the incoming record's value; putting the
        // saved one back keeps the records behind an updated cell in the list.
        cell->next = next;
        // The description now belongs to the list; clearing the caller's pointer prevents a second
        // free when the array is released.
        in.info = nullptr;
    }
}
