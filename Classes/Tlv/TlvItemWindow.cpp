/*
 * Gives script windows their shared rows: entries are read from a server value or added by client
 * code, shown through a table view, and written back as bytes when the window is packed as an
 * item. A touch stores the row index and defers the work to the next action step, where the
 * derived window's callback can run the row's script and then its own. Sizing comes before
 * writing: itemTotal fixes the length that withEntries then fills from the end.
 */
#include "Tlv/TlvItemWindow.h"

#include "Tlv/TlvScriptCopy.h"
#include "Tlv/TlvValueReader.h"
#include "Util/velmora_mem.h"
#include "eng/CallFunc.h"
#include "eng/Log.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "eng/Touch.h"

void TlvItemWindow::addItem(int id, char* text, char* script, int scriptLen) {
    items.push_back(ItemEvents::make(id, text, velmora_strlen(text), script, scriptLen));
}

int TlvItemWindow::windowIdFrom(int32_t valueId) {
    return valueId > 0 ? valueId : CommonModalLayer::createNewCommonWinId();
}

void TlvItemWindow::readItems(TlvValueReader& r, int count, const char* kind) {
    if (!ItemEvents::read(r, count, items))
        eng::log("%s: %d entries announced, %zu whole ones in the value", kind, count, items.size());
    else
        r.reportShort(kind);
}

eng::TableView* TlvItemWindow::addTable(const eng::Size& viewSize, float x, float y) {
    eng::TableView* table = eng::TableView::create(this, viewSize);
    table->setDirection(eng::ScrollView::Direction::Vertical);
    table->setAnchorPoint(eng::Vec2(0, 0));
    table->setPosition(x, y);
    table->setDelegate(this);
    table->setFillOrder(eng::TableView::FillOrder::TopDown);
    addChild(table, 0, kTableTag);
    table->reloadData();
    return table;
}

bool TlvItemWindow::outsideFrame(eng::Touch* touch) const { return !frame.containsPoint(touch->getLocation()); }

void TlvItemWindow::runRowThenOk(const char* okScript, int okScriptLen) {
    // No row, or an index the entry list no longer covers, runs nothing, the OK script included.
    if (selectedIndex < 0 || selectedIndex >= static_cast<int>(items.size())) return;
    const ItemEvent& row = *items[static_cast<size_t>(selectedIndex)];
    TlvScriptCopy rowScript(row.script, row.scriptLen);
    TlvScriptCopy ok(okScript, okScriptLen);
    eng::RefPtr<TlvItemWindow> hold(this);
    rowScript.run();
    ok.run(true);
}

void TlvItemWindow::cellTouched(eng::TableView*, eng::TableViewCell* cell) { selectLater(cell->getIdx()); }

void TlvItemWindow::selectLater(long idx) {
    selectedIndex = static_cast<int>(idx);
    runAction(eng::CallFunc::create([this] { SelectItemCallback(); }));
}

int TlvItemWindow::itemTotal(long restBytes, bool storedTextLen, const char* kind) const {
    if (items.size() > static_cast<size_t>(ItemEvent::kMaxCount)) {
        eng::log("%s: %zu entries, more than one count byte can say; item refused", kind, items.size());
        return -1;
    }
    return itemLength(restBytes + ItemEvents::wireSize(items, storedTextLen), kind);
}

char* TlvItemWindow::withEntries(char* item, int total, bool storedTextLen) const {
    if (!item) return nullptr;
    // The entries take the last bytes of the item, so a total of 50 with 20 bytes of entries
    // starts them at offset 30; storedTextLen must match the value given to itemTotal.
    long entries = ItemEvents::wireSize(items, storedTextLen);
    if (ItemEvents::pack(item + total - entries, entries, items, storedTextLen)) return item;
    VELMORA_FREE(item);
    return nullptr;
}
