/*
 * Makes autoreleased table cells anchored at (0, 0); create returns null when init fails.
 */
#include "eng/TableViewCell.h"

namespace eng {

TableViewCell* TableViewCell::create() {
    auto* c = new TableViewCell;
    if (!c->init()) {
        delete c;
        return nullptr;
    }
    c->autorelease();
    return c;
}

bool TableViewCell::init() {
    setAnchorPoint(Vec2(0, 0));
    return true;
}

} // namespace eng
