#pragma once
// The client's small context menu: a framed column of text entries popped up at a point,
// handing the value of the entry the player touches to a callback one engine step later.
// One is open at a time (`_curMenu`); making a new one removes it. As a popup it swallows
// every touch, and a touch that begins outside its frame closes it without a callback.
// Choosing does not close the menu: the callback decides.
#include <functional>
#include <string>
#include <vector>

#include "Common/CommonModalLayer.h"
#include "eng/TableView.h"
#include "eng/TableViewDataSource.h"
#include "eng/TableViewDelegate.h"

struct MenuItemInfo_T {
    std::string text;  // plain text
    int value = 0;     // handed to the callback
};

class QNMenu : public CommonModalLayer, public eng::TableViewDataSource, public eng::TableViewDelegate {
public:
    // Cell children by tag.
    static constexpr int kNormalImageTag = 100, kHighlightImageTag = 101, kCaptionTag = 102;
    static constexpr const char* kFrameImage = "gui/frame_7.png";
    static constexpr const char* kFont = "FZHei-B01S";
    static constexpr float kFontSize = 20;

    // The open menu, or null. Cleared when that menu leaves the stage or is destroyed.
    static QNMenu* _curMenu;

    // Removes the open menu first. Null when the layer cannot be set up or the size or
    // the cell height is not positive (the placement would never end). Autoreleased, on no
    // parent yet.
    static QNMenu* create(const eng::Vec2& position, const eng::Size& size, int cellHeight = 40);
    static void close();

    using CommonModalLayer::init;
    bool init(const eng::Vec2& position, const eng::Size& size, int cellHeight);
    // Appends an entry and reloads the table.
    void addItem(const std::string& text, int value);
    // Used by cells made from now on: set them before adding entries.
    void setItemImg(const std::string& normal, const std::string& highlighted);
    void setCallback(std::function<void(int)> callback) { callback_ = std::move(callback); }
    // Keeps the menu on screen: down by whole heights, left by whole widths, never below 0.
    void updatePosition();
    // The callback, when set, with the value of the entry at the selected index.
    void SelectItemCallback();

    bool commonIsNeedClose(eng::Touch* touch) override;

    eng::Node* getContainer() const { return container_; }
    eng::TableView* getTable() const { return table_; }
    const std::vector<MenuItemInfo_T>& getItems() const { return items_; }

    // Table data source and delegate.
    long numberOfCells(eng::TableView* table) override;
    eng::Size cellSize(eng::TableView* table) override;
    eng::TableViewCell* cellAtIndex(eng::TableView* table, long idx) override;
    void cellTouched(eng::TableView* table, eng::TableViewCell* cell) override;
    void cellHighlighted(eng::TableView* table, eng::TableViewCell* cell) override;
    void cellUnhighlighted(eng::TableView* table, eng::TableViewCell* cell) override;

    void onExit() override;
    ~QNMenu() override;

private:
    QNMenu();
    eng::Node* makeImage(const std::string& name, const eng::Size& cell);

    eng::TableView* table_ = nullptr;  // children; the node tree holds them
    int selectedIndex_ = 0;
    std::vector<MenuItemInfo_T> items_;
    eng::Vec2 position_;
    eng::Size size_;
    std::string normalImg_, highlightImg_;
    int cellHeight_ = 40;
    std::function<void(int)> callback_;
    eng::Node* container_ = nullptr;
};
