#pragma once
// Values, taps and lookups for the tests of the script windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TlvTestSupport.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Scale9Sprite.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "eng/TableViewDataSource.h"
#include "eng/Texture2D.h"
#include "eng/View.h"

namespace tlvtest {

// A window entry {i32 id, u16 text, s32 script}.
struct Entry {
    int id;
    std::string text;
    std::string script;
};
inline std::string entries(const std::vector<Entry>& es) {
    std::string s;
    for (const Entry& e : es) s += s32(e.id) + u16(e.text.size()) + e.text + s32(static_cast<int>(e.script.size())) + e.script;
    return s;
}
inline std::string str16(const std::string& s) { return u16(s.size()) + s; }
inline std::string str32(const std::string& s) { return s32(static_cast<int>(s.size())) + s; }

// The frame size that makes the visible rectangle 960 x h (width fixed).
inline void visibleHeight(float h) {
    eng::View* v = eng::Director::getInstance()->getView();
    v->setFrameSize(960, h);
    v->setDesignResolutionSize(960, 540, eng::View::Policy::FixedWidth);
    VisibleRect::reset();
}

// The rectangle of a node in its parent's space, from its anchor.
inline eng::Rect placed(const eng::Node* n) {
    eng::Size s = n->getContentSize();
    eng::Vec2 a = n->getAnchorPoint();
    return eng::Rect(n->getPositionX() - a.x * s.width, n->getPositionY() - a.y * s.height, s.width, s.height);
}
inline std::string picture(const eng::Node* n) {
    auto* s9 = dynamic_cast<const eng::Scale9Sprite*>(n);
    return s9 && s9->getTexture() ? s9->getTexture()->getPath() : std::string();
}
// The direct children that are nine-slices of the picture (path ends with name).
inline std::vector<eng::Scale9Sprite*> slicesOf(const eng::Node* parent, const std::string& name) {
    std::vector<eng::Scale9Sprite*> out;
    for (eng::Node* c : parent->getChildren()) {
        std::string p = picture(c);
        if (p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0)
            out.push_back(static_cast<eng::Scale9Sprite*>(c));
    }
    return out;
}
template <class T>
std::vector<T*> childrenOf(const eng::Node* parent) {
    std::vector<T*> out;
    for (eng::Node* c : parent->getChildren())
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
}

// The first node of that name under root, depth first.
inline eng::Node* named(eng::Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (eng::Node* c : root->getChildren())
        if (eng::Node* f = named(c, name)) return f;
    return nullptr;
}
// Taps the middle of the window's node of that name.
inline void tapNamed(eng::Node* window, const std::string& name) {
    eng::Node* n = named(window, name);
    ASSERT_NE(n, nullptr) << name;
    eng::headless::tap(n->convertToWorldSpace(eng::Vec2(n->getContentSize().width / 2, n->getContentSize().height / 2)));
}
// The newest child of the running scene, as a T.
template <class T>
T* newest(eng::Scene* scene) {
    return scene->getChildrenCount() ? dynamic_cast<T*>(scene->getChildren().back()) : nullptr;
}

// Lets a pop-in end, so that the window has its laid-out scale.
inline void settle() { eng::headless::advance(0.4f); }

inline eng::Vec2 middleOf(const eng::Node* n) {
    return n->convertToWorldSpace(eng::Vec2(n->getContentSize().width / 2, n->getContentSize().height / 2));
}
// Taps the middle of the table's live row.
inline void tapRow(eng::TableView* table, long idx) {
    eng::TableViewCell* cell = table->cellAtIndex(idx);
    ASSERT_NE(cell, nullptr) << "row " << idx << " is not shown";
    eng::Size size = table->getDataSource()->cellSize(table);
    eng::headless::tap(cell->convertToWorldSpace(eng::Vec2(size.width / 2, size.height / 2)));
}

// A running scene at 960 x 540 with the window pictures and the fonts.
class WindowTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        eng::FileUtils::getInstance()->addSearchPath(VELMORA_FIXTURES "/gui/", false);
    }
    void TearDown() override {
        visibleHeight(540);
        ScriptTest::TearDown();
    }
};

} // namespace tlvtest
