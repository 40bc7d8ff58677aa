#pragma once
#include <cstdint>

#include "Common/CommonModalLayer.h"

struct VelmoraPackageGridSt;

// The inventory panel. Its grid list (the decoded cells of the bag and the equipment slots)
// outlives the panel; the return to the start screen frees it.
class PackageLayer : public CommonModalLayer {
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
    static const VelmoraPackageGridSt* getPackageGrids() { return s_grids; }
    // Reloads the open panel from the grid list.
    void updateData() {}

private:
    explicit PackageLayer(PackageType type);
    static PackageLayer* s_instance;
    static VelmoraPackageGridSt* s_grids;
    PackageType type_;
    int feedPetA_ = 0, feedPetB_ = 0;
};
