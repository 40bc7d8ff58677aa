#pragma once
// What the list, menu and NPC option windows share: their entries, shown as the rows of a
// table over the window, and the touched row.
#include "Common/CommonModalLayer.h"
#include "Tlv/ItemEvent.h"
#include "Tlv/Tlv_common.h"
#include "eng/Geometry.h"
#include "eng/TableViewDataSource.h"
#include "eng/TableViewDelegate.h"

namespace eng {
class TableView;
}
class TlvValueReader;

class TlvItemWindow : public Tlv_common,
                      public CommonModalLayer,
                      public eng::TableViewDelegate,
                      public eng::TableViewDataSource {
public:
    static constexpr int kTableTag = 100;

    void run() override { runOwnItem(); }

    long numberOfCells(eng::TableView*) override { return static_cast<long>(items.size()); }
    // The touched row's scripts run at the next action step (SelectItemCallback).
    void cellTouched(eng::TableView*, eng::TableViewCell* cell) override;

    // Client builders: the entry owns text and script (tracked; either may be null).
    void addItem(int id, char* text, char* script, int scriptLen);
    const ItemEventList& getItems() const { return items; }
    int getSelectedIndex() const { return selectedIndex; }
    const eng::Rect& getFrame() const { return frame; }
    // A window id from a value: 0 or below takes a new popup id (a negative one would stand
    // among the popup ids without being counted); a server id is kept.
    static int windowIdFrom(int32_t valueId);

protected:
    // Reads the count byte's entries; logs the kind's line when they do not fit, or when the
    // value ended early.
    void readItems(TlvValueReader& r, int count, const char* kind);
    // The table of the window: vertical, filled from the top, anchor (0, 0), tag 100.
    eng::TableView* addTable(const eng::Size& viewSize, float x, float y);
    bool outsideFrame(eng::Touch* touch) const;
    // The row's script, then the OK script in any case, both copied before either runs (the
    // row script may close the window, which frees both), the window held meanwhile.
    void runRowThenOk(const char* okScript, int okScriptLen);
    // Runs runRowThenOk for the touched row at the next action step.
    void selectLater(long idx);
    virtual void SelectItemCallback() = 0;
    // The size of the window's item: its other fields' `rest` bytes plus the entries (texts
    // by their stored length or their string length); -1, logged, when it cannot be one
    // item: more entries than a count byte says, or 64 KiB or more.
    int itemTotal(long restBytes, bool storedTextLen, const char* kind) const;
    // Writes the entries at the end of an item of `total` bytes whose other fields are
    // written; the item, or null (the item freed) when an entry could not be written.
    char* withEntries(char* item, int total, bool storedTextLen) const;

    ItemEventList items;
    int selectedIndex = -1;
    eng::Rect frame;
};
