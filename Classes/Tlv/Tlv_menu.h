#pragma once
// The menu window: a bare scrolling column of plain-text entries over the window on top,
// without frame, title or buttons. Touching an entry runs its script at once and closes the
// menu; a touch elsewhere is swallowed and closes nothing.
#include "Tlv/TlvItemWindow.h"

class Tlv_menu : public TlvItemWindow {
public:
    static constexpr int kRowHeight = 30;

    // Item 17 from the entries; null (and length -1) for more than 255 entries or an item of
    // 64 KiB or more.
    char* getTlvData() override;
    int getTlvDatalen() override;

    void onExit() override;

    static void show(const char* value, int len);

    eng::Size cellSize(eng::TableView*) override;
    eng::TableViewCell* cellAtIndex(eng::TableView* table, long idx) override;
    void cellTouched(eng::TableView* table, eng::TableViewCell* cell) override;

private:
    void layout(const char* value, int len);
    void SelectItemCallback() override {}

    int menuWidth = 0;
};
