#pragma once
#include <string>

#include "Scene/PackageLayer.h"
#include "eng/Node.h"

struct VelmoraPackageGridSt;
namespace eng {
class Ref;
class Touch;
class TouchListener;
}

// The item popup of the inventory: a 320 x 320 square (its lower-left corner is its
// position) with the item's description and the buttons of the actions the inventory's use
// allows. It lives as a child of the inventory panel; at most one is on screen.
//
// It keeps the grid id, not the record: a grid update may replace the record's contents
// while the popup is open, so every action reads the grid list when it is pressed. The
// description is the copy taken at opening.
class PackageGridInfoLayer : public eng::Node {
public:
    static constexpr float kSide = 320;

    // Removes the popup on screen, then builds one for an occupied record; null (nothing
    // built) for a null or empty record. The caller adds it to the panel.
    static PackageGridInfoLayer* create(PackageLayer::PackageType type, const VelmoraPackageGridSt* grid,
                                        bool equipped, const eng::Vec2& point);
    // Removes the popup on screen, if one is open.
    static void close();
    // The popup on screen, or null.
    static PackageGridInfoLayer* getInstance() { return _gridInfo; }
    ~PackageGridInfoLayer() override;
    // Off the stage it is no longer the popup on screen.
    void onExit() override;

    // The two pet values the feed action sends.
    void setPetId(int a, int b) {
        petA_ = a;
        petB_ = b;
    }
    int getGridId() const { return gridId_; }

    virtual bool onTouchBegan(eng::Touch* touch);
    virtual void onTouchMoved(eng::Touch* touch);
    virtual void onTouchEnded(eng::Touch* touch);
    virtual void onTouchCancelled(eng::Touch* touch);

    void onClickUse(eng::Ref* sender);
    void onClickShowInChat(eng::Ref* sender);
    void onClickDrop(eng::Ref* sender);
    void onClickStore(eng::Ref* sender);
    void onClickUseInPk(eng::Ref* sender);
    void onClickFeedPet(eng::Ref* sender);
    void onClickSellToSystem(eng::Ref* sender);
    void onClickAddToMyShop(eng::Ref* sender);
    void onClickClose(eng::Ref* sender);

    // The listing's typed price and count: decimal digits only, the price 1 to 2147483647,
    // the count 1 to min(99, what the grid holds); -1 for anything else.
    static long long parsePrice(const std::string& text);
    static int parseCount(const std::string& text, int held);

protected:
    // Autoreleased; it becomes the popup on screen when none is.
    PackageGridInfoLayer();

private:
    using eng::Node::init;
    bool init(PackageLayer::PackageType type, const VelmoraPackageGridSt& grid, bool equipped,
              const eng::Vec2& point);
    void place(eng::Vec2 point);
    static PackageGridInfoLayer* _gridInfo;

    int gridId_ = -1;
    int petA_ = 0, petB_ = 0;
};
