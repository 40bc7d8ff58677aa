/*
 * Packs the menu item, and opens a window of plain text rows in which a touch runs the row's
 * script and closes the menu. layout reads the entries into items, centres the frame over the
 * topmost popup or the screen, and adds the table. The table calls back for row size, row content
 * and touches, and these answers rest on items and menuWidth, so both are set before it is added.
 */
#include "Tlv/Tlv_menu.h"

#include "Tlv/Tlv.h"
#include "Tlv/TlvScriptCopy.h"
#include "Tlv/TlvValueReader.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Scene.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "gui/QNLableTTF.h"

namespace {
constexpr const char* kKind = "menu window";
// tag, length, the reserved byte, the count byte.
constexpr long kFixedBytes = 8;
} // namespace

// With items empty, a row asked for later stays blank and a late touch is ignored, as both
// callbacks check the index against the size.
void Tlv_menu::onExit() {
    CommonModalLayer::onExit();
    items.clear();
}

int Tlv_menu::getTlvDatalen() { return itemTotal(kFixedBytes, false, kKind); }

// The value starts with a reserved 0 and a one-byte count, and the entries follow. The flag given
// to withEntries has to match the one in getTlvDatalen, or size and content would differ.
char* Tlv_menu::getTlvData() {
    int total = getTlvDatalen();
    if (total < 0) return nullptr;
    char* item = TLV_PACK_ITEM(total, ">HiBB", SVRCTRL_TAG_MENU, total - 6, 0, static_cast<int>(items.size()));
    return withEntries(item, total, false);
}

void Tlv_menu::show(const char* value, int len) {
    if (!eng::Director::getInstance()->getRunningScene()) return;
    auto* menu = new Tlv_menu();  // autoreleased by its base
    if (!menu->initWithColor(eng::Color4B(0, 0, 0, 0))) return;
    menu->layout(value, len);
}

void Tlv_menu::layout(const char* value, int len) {
    TlvValueReader r = TLV_VALUE_READER(value, len);
    r.u8();  // reserved
    readItems(r, r.u8(), kKind);
    selectedIndex = -1;

    // The topmost popup is looked up before this menu takes its own id at the end.
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    eng::Rect ref(0, 0, static_cast<float>(VisibleRect::getVisibleWidth()),
                  static_cast<float>(VisibleRect::getVisibleHeight()));
    if (eng::Node* top = scene->getChildByTag(CommonModalLayer::getTopCommonWinId()))
        ref = eng::Rect(top->getPosition(), top->getContentSize());
    // Over a popup at (100, 50) of 400 by 300 the menu is 200 by 150 at (200, 125). Inset by 10 on
    // each side, the table is 180 by 130 at (210, 135), and its width equals the menuWidth - 20 of
    // cellSize.
    const int w = static_cast<int>(ref.size.width / 2), h = static_cast<int>(ref.size.height / 2);
    const float x = ref.origin.x + (ref.size.width - static_cast<float>(w)) / 2;
    const float y = ref.origin.y + (ref.size.height - static_cast<float>(h)) / 2;
    frame = eng::Rect(x, y, static_cast<float>(w), static_cast<float>(h));
    menuWidth = w;

    const int left = static_cast<int>(x + 10), right = static_cast<int>(x + static_cast<float>(w) - 10);
    const int bottom = static_cast<int>(y + 10), top = static_cast<int>(y + static_cast<float>(h) - 10);
    addTable(eng::Size(static_cast<float>(right - left), static_cast<float>(top - bottom)), static_cast<float>(left),
             static_cast<float>(bottom));

    scene->addChild(this, 0, CommonModalLayer::createNewCommonWinId());
}

eng::Size Tlv_menu::cellSize(eng::TableView*) {
    return eng::Size(static_cast<float>(menuWidth - 20), static_cast<float>(kRowHeight));
}

eng::TableViewCell* Tlv_menu::cellAtIndex(eng::TableView* table, long idx) {
    eng::TableViewCell* cell = table->dequeueCell();
    if (cell) cell->removeAllChildrenWithCleanup(true);  // a recycled row: its old label goes
    else cell = eng::TableViewCell::create();
    // The row is returned without a label, because the table needs a cell for whatever index it
    // asks for.
    if (idx < 0 || idx >= static_cast<long>(items.size())) return cell;
    const ItemEvent& e = *items[static_cast<size_t>(idx)];
    // An entry without text gives a blank row that can still be touched and runs its script.
    if (e.text && *e.text) {
        QNLableTTF* label = QNLableTTF::create(e.text, "FZHei-B01S", 20);
        label->setDimensions(static_cast<float>(menuWidth - 20), 0);
        label->setAnchorPoint(eng::Vec2(0, 0));
        label->setPosition(0, 0);
        cell->addChild(label, 0, static_cast<int>(idx));
    }
    return cell;
}

void Tlv_menu::cellTouched(eng::TableView* table, eng::TableViewCell* cell) {
    long idx = cell->getIdx();
    eng::log("row touched: %ld", idx);
    if (idx < 0 || idx >= static_cast<long>(items.size())) return;
    selectedIndex = static_cast<int>(idx);
    const ItemEvent& e = *items[static_cast<size_t>(idx)];
    // The script may close the menu, and onExit then clears items and with it the entry e, so the
    // script is copied first and e is not used after the run. The window and the table, which is
    // still inside its touch call, are held for the same reason.
    TlvScriptCopy script(e.script, e.scriptLen);
    eng::RefPtr<Tlv_menu> hold(this);
    eng::RefPtr<eng::TableView> holdTable(table);
    script.run();
    // The script may have removed the menu already, and then there is no parent left to remove it
    // from.
    if (getParent()) removeFromParentAndCleanup(true);
}
