#pragma once
#include <cstdint>

#include "Common/CommonModalLayer.h"
#include "eng/TableViewDataSource.h"
#include "eng/TableViewDelegate.h"

struct VelmoraPackageGridSt;
namespace eng {
class Ref;
class TableView;
}

// The inventory panel. Its grid list (the decoded cells of the bag and the equipment slots)
// outlives the panel; the return to the start screen frees it.
class PackageLayer : public CommonModalLayer, public eng::TableViewDataSource, public eng::TableViewDelegate {
public:
    // What the panel is opened for; another value has the rules of none of them.
    enum PackageType {
        PACKAGE_BAG = 0,
        PACKAGE_DEPOSIT = 1,
        PACKAGE_SHOW_IN_CHAT = 2,
        PACKAGE_USE_IN_PK = 3,
        PACKAGE_FEED_PET = 4,
        PACKAGE_SELL_TO_SYSTEM = 5,
        PACKAGE_ADD_TO_MY_SHOP = 6,
    };

    // Closes the open panel, if any, and returns a new one for the use (autoreleased, not
    // yet added anywhere).
    static PackageLayer* create(PackageType type);
    ~PackageLayer() override;
    PackageType getType() const { return type_; }

    // The two pet values the feed-pet action sends.
    void setFeedPetId(int a, int b) {
        feedPetA_ = a;
        feedPetB_ = b;
    }
    int getFeedPetA() const { return feedPetA_; }
    int getFeedPetB() const { return feedPetB_; }

    // The open inventory panel, or null.
    static PackageLayer* getInstance();
    // Frees the grid list and clears its head; an empty list is a no-op.
    static void freePackageGrids();
    // Merges decoded cells into the grid list by grid id: a listed cell takes the record's
    // fields in place (its old info text freed), any other is appended as a copy. The list
    // takes over every record's info text (the record's pointer is cleared); the caller
    // keeps and frees the array.
    static void updatePackageGridList(int16_t count, VelmoraPackageGridSt* grids);
    // The first cell of the grid list, in arrival order through next; null when empty.
    static const VelmoraPackageGridSt* getPackageGrids() { return velmora_packageGridListHead; }
    // The first record of the grid list with that grid id, or null.
    static const VelmoraPackageGridSt* getPackageGrid(int gridId);
    // Reloads the bag table and the equipment slots from the grid list; the money label
    // keeps the value it showed at opening.
    void updateData();
    // Rebuilds the eleven equipment slots; nothing without the button menu.
    void updateWored();

    // Whether an occupied grid's picture is tinted grey in this use.
    bool isGrey(const VelmoraPackageGridSt& grid) const;

    static constexpr int kMenuTag = 2000, kRoleFigureTag = 1300;
    static constexpr int kSlotButtonTag = 1000, kSlotFrameTag = 1100, kSlotLabelTag = 1200;
    static constexpr int kCellBgTag = 100, kCellItemTag = 101, kCellLockTag = 102;
    static constexpr int kCellCount = 60, kColumns = 4;
    static constexpr float kCellWidth = 79.5f, kCellHeight = 66.0f;
    static constexpr int kSlotCount = 11;
    static constexpr int kFirstBagGrid = 100, kLastBagGrid = 159;
    static constexpr const char* kAtlas = "gameui/shop.plist";
    // Where slot i stands, relative to the centre of the visible rectangle.
    static eng::Vec2 slotOffset(int i);
    eng::TableView* getBagTable() const { return table_; }

    bool init() override;

    long numberOfCells(eng::TableView* table) override;
    eng::Size cellSize(eng::TableView* table) override;
    eng::TableViewCell* cellAtIndex(eng::TableView* table, long idx) override;
    void cellTouched(eng::TableView* table, eng::TableViewCell* cell) override;

    void onClickClose(eng::Ref* sender);
    void onClickOpenShop(eng::Ref* sender);
    void onClickSort(eng::Ref* sender);
    void onClickWeaponedObj(eng::Ref* sender);

private:
    explicit PackageLayer(PackageType type);
    static PackageLayer* _packageLayer;
    static VelmoraPackageGridSt* velmora_packageGridListHead;
    void build();
    PackageType type_;
    eng::TableView* table_ = nullptr;  // a child of the panel
    int feedPetA_ = 0, feedPetB_ = 0;
};
