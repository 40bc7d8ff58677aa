#pragma once
// The NPC option window: a wide framed panel with the character's head picture, two short
// rich texts (its words) and a table of options. Touching an option runs its script, then
// the window's OK script, one action step later; a touch outside the panel closes it
// without running anything.
#include "Tlv/TlvItemWindow.h"

class Tlv_Npclist : public TlvItemWindow {
public:
    static constexpr int kPanelWidth = 640;
    static constexpr int kPanelHeight = 225;
    static constexpr int kCellWidth = 270;
    static constexpr int kCellHeight = 35;
    static constexpr int kMarkTag = 100;
    static constexpr int kTextTag = 101;
    static constexpr int kDividerTag = 102;
    static constexpr int kHeadTag = 1001;

    Tlv_Npclist();
    ~Tlv_Npclist() override;

    // Item 39 from the fields; null (and length -1) for more than 255 options or an item of
    // 64 KiB or more.
    char* getTlvData() override;
    int getTlvDatalen() override;

    void onExit() override;

    static void show(const char* value, int len);
    void layout(const char* value, int len);
    void SelectItemCallback() override;

    // Builders: each takes a tracked buffer from then on.
    void setWidth(int w) { width = w; }
    void setHeight(int h) { height = h; }
    void setHeadName(char* s);
    void setFirstText(char* s);
    void setSecondText(char* s);
    void setOkScript(char* s, int len);

    bool commonIsNeedClose(eng::Touch* touch) override { return outsideFrame(touch); }

    eng::Size cellSize(eng::TableView*) override { return eng::Size(kCellWidth, kCellHeight); }
    eng::TableViewCell* cellAtIndex(eng::TableView* table, long idx) override;
    void cellHighlighted(eng::TableView*, eng::TableViewCell* cell) override;
    void cellUnhighlighted(eng::TableView*, eng::TableViewCell* cell) override;

private:
    void freeFields();

    int headNameLen = 0;
    char* headName = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int firstTextLen = 0;
    char* firstText = nullptr;
    int32_t okScriptLen = 0;
    char* okScript = nullptr;
    int secondTextLen = 0;
    char* secondText = nullptr;
};
