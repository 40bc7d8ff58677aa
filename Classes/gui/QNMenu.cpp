/*
 * Builds a popup whose rows come from a table that asks the menu itself for their count, size and
 * content, so addItem only stores an entry and reloads. A touch on a row goes from cellTouched
 * through a queued action to SelectItemCallback, which finds the entry by the remembered index.
 * The constructor claims the static pointer to the open menu when it is free, and onExit and the
 * destructor give it up.
 */
#include "gui/QNMenu.h"

#include "Util/VisibleRect.h"
#include "eng/CallFunc.h"
#include "eng/Log.h"
#include "eng/Scale9Sprite.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TableViewCell.h"
#include "eng/Touch.h"
#include "gui/QNLableTTF.h"

QNMenu* QNMenu::_curMenu = nullptr;

QNMenu::QNMenu() {
    if (!_curMenu) _curMenu = this;
}

QNMenu::~QNMenu() {
    if (_curMenu == this) _curMenu = nullptr;
}

void QNMenu::onExit() {
    // A menu off the stage is not open, whoever still holds it.
    if (_curMenu == this) _curMenu = nullptr;
    CommonModalLayer::onExit();
}

QNMenu* QNMenu::create(const eng::Vec2& position, const eng::Size& size, int cellHeight) {
    close();
    // Written as negated comparisons so that a NaN size is refused too, along with zero and
    // negative ones.
    if (!(size.width > 0) || !(size.height > 0) || cellHeight <= 0) {
        eng::log("QNMenu: size %.1f x %.1f, cell height %d refused", static_cast<double>(size.width),
                 static_cast<double>(size.height), cellHeight);
        return nullptr;
    }
    auto* menu = new QNMenu;  // autoreleased by its base
    if (!menu->init(position, size, cellHeight)) {
        // The constructor may already have claimed the pointer, and the failed menu lives on until
        // the pool drains, so a close() in between would otherwise act on it.
        if (_curMenu == menu) _curMenu = nullptr;
        return nullptr;  // the pool lets it go
    }
    return menu;
}

void QNMenu::close() {
    if (_curMenu) _curMenu->removeFromParentAndCleanup(true);
}

bool QNMenu::init(const eng::Vec2& position, const eng::Size& size, int cellHeight) {
    if (!initWithColor(eng::Color4B(0, 0, 0, 0))) return false;
    // The table gets its measures from cellSize, which reads size_ and cellHeight_, so these are
    // stored before the table is created and reloaded.
    position_ = position;
    size_ = size;
    cellHeight_ = cellHeight;

    container_ = eng::Node::create();
    // Without the frame image the menu still opens, just unframed.
    if (eng::Scale9Sprite* frame = eng::Scale9Sprite::create(kFrameImage)) {
        frame->setPreferredSize(size);
        frame->setAnchorPoint(eng::Vec2(0, 0));
        frame->setPosition(eng::Vec2(0, 0));
        container_->addChild(frame);
    }
    table_ = eng::TableView::create(this, size);
    if (!table_) return false;
    table_->setDirection(eng::ScrollView::Direction::Vertical);
    table_->setAnchorPoint(eng::Vec2(0, 0));
    table_->setPosition(eng::Vec2(0, 0));
    table_->setDelegate(this);
    table_->setFillOrder(eng::TableView::FillOrder::TopDown);
    container_->addChild(table_);
    table_->reloadData();

    container_->setContentSize(size);
    container_->setAnchorPoint(eng::Vec2(0, 0));
    addChild(container_);
    updatePosition();
    return true;
}

void QNMenu::addItem(const std::string& text, int value) {
    items_.push_back(MenuItemInfo_T{text, value});
    if (table_) table_->reloadData();
}

void QNMenu::setItemImg(const std::string& normal, const std::string& highlighted) {
    normalImg_ = normal;
    highlightImg_ = highlighted;
}

void QNMenu::updatePosition() {
    float x = position_.x, y = position_.y;
    const float w = size_.width, h = size_.height;
    // Whole steps, so a size of 0 would never get anywhere: create refuses it.
    if (h > 0) {
        // With the top at 640, a height of 100 and y at 600, the upper edge of 700 is too high, so
        // y drops to 500 and the loop ends. The bound y > -h stops the stepping for a menu taller
        // than the screen, which then rests at 0.
        const float top = VisibleRect::top().y;
        while (y + h >= top && y > -h) y -= h;
    }
    if (y < 0) y = 0;
    if (w > 0) {
        const float right = VisibleRect::right().x;
        while (x + w >= right && x > -w) x -= w;
    }
    if (x < 0) x = 0;
    if (container_) container_->setPosition(eng::Vec2(x, y));
}

void QNMenu::SelectItemCallback() {
    if (!callback_) return;
    if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(items_.size())) return;
    // A copy: the callback usually removes this menu.
    std::function<void(int)> cb = callback_;
    cb(items_[static_cast<size_t>(selectedIndex_)].value);
}

bool QNMenu::commonIsNeedClose(eng::Touch* touch) {
    if (!container_) return true;
    eng::Rect frame(container_->getPosition(), container_->getContentSize());
    return !frame.containsPoint(touch->getLocation());
}

long QNMenu::numberOfCells(eng::TableView*) { return static_cast<long>(items_.size()); }

eng::Size QNMenu::cellSize(eng::TableView*) { return eng::Size(size_.width, static_cast<float>(cellHeight_)); }

// Looks the name up among the loaded sprite frames first and then as a file. An empty name or a
// failed load gives a blank sprite, so the cell still has a child under each image tag.
eng::Node* QNMenu::makeImage(const std::string& name, const eng::Size& cell) {
    eng::Scale9Sprite* img = nullptr;
    if (!name.empty()) {
        if (eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
            img = eng::Scale9Sprite::createWithSpriteFrameName(name);
        else
            img = eng::Scale9Sprite::create(name);
    }
    if (!img) img = eng::Scale9Sprite::create();
    img->setPreferredSize(eng::Size(cell.width - 4, cell.height));
    img->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    img->setPosition(eng::Vec2(cell.width / 2, cell.height / 2));
    return img;
}

eng::TableViewCell* QNMenu::cellAtIndex(eng::TableView* table, long idx) {
    eng::TableViewCell* cell = table->dequeueCell();
    const eng::Size cs = cellSize(table);
    if (!cell) {
        cell = eng::TableViewCell::create();
        cell->addChild(makeImage(normalImg_, cs), 0, kNormalImageTag);
        cell->addChild(makeImage(highlightImg_, cs), 1, kHighlightImageTag);
        if (QNLableTTF* caption = QNLableTTF::create("", kFont, kFontSize)) {
            caption->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
            caption->setPosition(eng::Vec2(cs.width / 2, cs.height / 2));
            cell->addChild(caption, 1, kCaptionTag);
        }
    }
    // A recycled cell may still show the highlighted image from the entry it served before, so
    // both images are put back and the caption is rewritten.
    if (eng::Node* hl = cell->getChildByTag(kHighlightImageTag)) hl->setVisible(false);
    if (eng::Node* n = cell->getChildByTag(kNormalImageTag)) n->setVisible(true);
    if (auto* caption = dynamic_cast<QNLableTTF*>(cell->getChildByTag(kCaptionTag)))
        if (idx >= 0 && idx < static_cast<long>(items_.size())) caption->setString(items_[static_cast<size_t>(idx)].text);
    return cell;
}

void QNMenu::cellHighlighted(eng::TableView*, eng::TableViewCell* cell) {
    if (eng::Node* n = cell->getChildByTag(kNormalImageTag)) n->setVisible(false);
    if (eng::Node* n = cell->getChildByTag(kHighlightImageTag)) n->setVisible(true);
}

void QNMenu::cellUnhighlighted(eng::TableView*, eng::TableViewCell* cell) {
    if (eng::Node* n = cell->getChildByTag(kNormalImageTag)) n->setVisible(true);
    if (eng::Node* n = cell->getChildByTag(kHighlightImageTag)) n->setVisible(false);
}

void QNMenu::cellTouched(eng::TableView*, eng::TableViewCell* cell) {
    // The index stays valid until the action runs, because entries are only ever appended. Going
    // through an action lets the callback remove the menu without doing so in the middle of the
    // table's touch handling.
    selectedIndex_ = static_cast<int>(cell->getIdx());
    runAction(eng::CallFunc::create([this] { SelectItemCallback(); }));
}
