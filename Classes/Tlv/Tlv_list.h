#pragma once
// The list window: a framed panel in the middle of the screen with a title bar and a table
// of rich-text entries. Touching an entry runs its script, then the window's OK script, one
// action step later; the window stays until a script closes it. A touch outside the panel
// closes it without running anything.
//
// A list object filled by client code is a builder: its run() opens a new list window from
// its item, as if the server had sent it (the map scene's NPC chooser does so).
#include "Tlv/TlvItemWindow.h"

namespace eng {
class Scale9Sprite;
}

class Tlv_list : public TlvItemWindow {
public:
    static constexpr int kPanelWidth = 240;
    static constexpr int kTableWidth = 220;
    static constexpr int kMinCellHeight = 50;
    static constexpr int kCellBackgroundTag = 100;
    static constexpr int kCellTextTag = 101;

    Tlv_list();
    ~Tlv_list() override;

    // Item 7 type 2 from the fields; null (and length -1) for more than 255 entries or an
    // item of 64 KiB or more.
    char* getTlvData() override;
    int getTlvDatalen() override;

    void onExit() override;

    // Value after the type byte.
    static void show(const char* value, int len);
    void layout(const char* value, int len);
    void SelectItemCallback() override;

    // Builders: each takes a tracked buffer (getStringCopy, velmora_mallocEx) from then on.
    void setWidth(int w) { width = w; }
    void setHeight(int h) { height = h; }
    void setTitle(char* s);
    void setOkCaption(char* s);
    void setCancelCaption(char* s);
    void setText(char* s);
    void setOkScript(char* s, int len);
    void setCancelScript(char* s, int len);

    int getCellHeight() const { return cellHeight; }

    bool commonIsNeedClose(eng::Touch* touch) override { return outsideFrame(touch); }

    eng::Size cellSize(eng::TableView*) override;
    eng::TableViewCell* cellAtIndex(eng::TableView* table, long idx) override;
    void cellHighlighted(eng::TableView*, eng::TableViewCell*) override;
    void cellUnhighlighted(eng::TableView*, eng::TableViewCell*) override;

private:
    void freeFields();

    int32_t width = 0;
    int32_t height = 0;
    char* title = nullptr;
    char* okCaption = nullptr;
    int32_t okScriptLen = 0;
    char* okScript = nullptr;
    char* cancelCaption = nullptr;
    int32_t cancelScriptLen = 0;
    char* cancelScript = nullptr;
    char* text = nullptr;
    eng::Scale9Sprite* background = nullptr;  // a child
    int32_t cellHeight = 0;
};
