#pragma once
// A panel's table of elements as the tests check it: each row names the picture an element
// shows, where its anchor stands in the panel's space, its size, anchor and z, and whether
// it is a button of the panel's menu. The check finds the child (of the panel, or of one of
// its menus) showing that picture at that point, so a moved, resized or re-layered element
// fails its row by name.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "eng/Menu.h"
#include "eng/MenuItemSprite.h"
#include "eng/Node.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrame.h"
#include "eng/Texture2D.h"

namespace panelelements {

// The picture a node shows: a sprite frame's name, else its texture's path; a button's is
// its normal image's.
inline std::string pictureOf(const eng::Node* n) {
    if (auto* b = dynamic_cast<const eng::MenuItemSprite*>(n)) return pictureOf(b->getNormalImage());
    const eng::SpriteFrame* f = nullptr;
    if (auto* s = dynamic_cast<const eng::Sprite*>(n)) f = s->getSpriteFrame();
    else if (auto* s9 = dynamic_cast<const eng::Scale9Sprite*>(n)) f = s9->getSpriteFrame();
    if (!f) return "";
    if (!f->getName().empty()) return f->getName();
    return f->getTexture() ? f->getTexture()->getPath() : "";
}

inline bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

constexpr int kInMenu = INT_MIN;  // the row's z: a button of one of the panel's menus

struct Element {
    const char* what;
    std::string picture;  // the end of the picture's path or frame name
    eng::Vec2 at;         // the anchor's point in the panel (menus stand at the panel's origin)
    eng::Size size;       // a 0 component is the picture's own, not checked
    eng::Vec2 anchor;
    int z;                // kInMenu for a menu's button
};

// Checks every row against the panel's children and its menus' buttons.
inline void expectElements(const eng::Node* panel, const std::vector<Element>& rows) {
    for (const Element& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<const eng::Node*> candidates;
        for (const eng::Node* c : panel->getChildren()) {
            if (auto* menu = dynamic_cast<const eng::Menu*>(c)) {
                for (const eng::Node* b : menu->getChildren())
                    if (row.z == kInMenu && endsWith(pictureOf(b), row.picture)) candidates.push_back(b);
            } else if (row.z != kInMenu && endsWith(pictureOf(c), row.picture)) {
                candidates.push_back(c);
            }
        }
        const eng::Node* found = nullptr;
        std::ostringstream seen;
        for (const eng::Node* c : candidates) {
            if (std::abs(c->getPositionX() - row.at.x) < 0.01f && std::abs(c->getPositionY() - row.at.y) < 0.01f) found = c;
            seen << " (" << c->getPositionX() << ", " << c->getPositionY() << ")";
        }
        if (!found) {
            ADD_FAILURE() << row.picture << " not at (" << row.at.x << ", " << row.at.y << "); shown at:" << seen.str();
            continue;
        }
        if (row.size.width > 0) {
            EXPECT_FLOAT_EQ(found->getContentSize().width, row.size.width);
        }
        if (row.size.height > 0) {
            EXPECT_FLOAT_EQ(found->getContentSize().height, row.size.height);
        }
        EXPECT_EQ(found->getAnchorPoint(), row.anchor);
        if (row.z != kInMenu) {
            EXPECT_EQ(found->getLocalZOrder(), row.z);
        } else {
            EXPECT_EQ(found->getParent()->getPosition(), eng::Vec2(0, 0)) << "the menu stands at the origin";
        }
    }
}

// The panel's menu (its first), or null.
inline const eng::Menu* menuOf(const eng::Node* panel) {
    for (const eng::Node* c : panel->getChildren())
        if (auto* m = dynamic_cast<const eng::Menu*>(c)) return m;
    return nullptr;
}

} // namespace panelelements
