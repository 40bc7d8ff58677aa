/*
 * Shows a grid of animated emotions near an input box and inserts the code of the one touched. One
 * picker at a time is registered as current: create takes an earlier one off the stage before
 * building the next. The table view calls back for its cells, which are reused while scrolling.
 * The final position is remembered, because it decides which touches count as outside.
 */
#include "Scene/EmotionLayer.h"

#include <string>

#include "Scene/ChatPanel.h"
#include "Util/AnimationRole.h"
#include "Util/AnimationUtilManager.h"
#include "Util/VisibleRect.h"
#include "eng/TableViewCell.h"
#include "eng/Touch.h"
#include "gui/QNRichEdit.h"
#include "gui/QNTableView.h"

EmotionLayer* EmotionLayer::_curEmotionLayer = nullptr;

namespace {
constexpr const char* kCellImage = "gui/bg_emotioncell.png";
}

EmotionLayer::EmotionLayer() {
    if (!_curEmotionLayer) _curEmotionLayer = this;
}

EmotionLayer::~EmotionLayer() {
    if (_curEmotionLayer == this) _curEmotionLayer = nullptr;
}

void EmotionLayer::close() {
    if (_curEmotionLayer) _curEmotionLayer->removeFromParentAndCleanup(true);
}

void EmotionLayer::onClickClose(eng::Ref*) { removeFromParentAndCleanup(true); }

EmotionLayer* EmotionLayer::create(const eng::Vec2& point, QNRichEdit* edit) {
    if (_curEmotionLayer) {
        // Off the stage it no longer stands in the way of a new one.
        eng::RefPtr<EmotionLayer> old(_curEmotionLayer);
        old->removeFromParentAndCleanup(true);
        // The old picker may still be alive here, at least through the reference above. Left in
        // the slot, it would keep the constructor from registering the new one; its own destructor
        // later leaves the slot alone.
        if (_curEmotionLayer == old.get()) _curEmotionLayer = nullptr;
    }
    auto* layer = new EmotionLayer;  // autoreleased by its base
    if (!layer->build(point, edit)) return nullptr;
    return layer;
}

bool EmotionLayer::build(const eng::Vec2& point, QNRichEdit* edit) {
    if (!init()) return false;
    edit_ = edit;
    // Registered before reloadData, as the cells create their animations under this name.
    AnimationUtilManager::sharedAnimationUtilManager()->addAnimationFileInfo(
        "animation/emotion.png", "animation/emotion.plist", "animation/emotion.xml");
    setContentSize(eng::Size(kWidth, kHeight));
    ChatPanel::addNineSlice(this, kCellImage, kWidth, kHeight, 0, 0, 0, 0);
    grid_ = QNTableView::create(this, eng::Size(kWidth, kHeight));
    if (!grid_) return false;
    grid_->setDirection(eng::ScrollView::Direction::Vertical);
    grid_->setDelegate(this);
    grid_->setFillOrder(eng::TableView::FillOrder::TopDown);
    grid_->setAnchorPoint(eng::Vec2(0, 0));
    grid_->setPosition(0, 0);
    addChild(grid_);
    grid_->reloadData();

    // Moves the picker by its whole height or width until it ends inside the visible area, then
    // stops at 0. If kHeight were 200 and the top edge 640, y = 500 would reach 700 and so become
    // 300.
    float x = point.x, y = point.y;
    eng::Rect vis = VisibleRect::getVisibleRect();
    while (y + kHeight >= vis.maxY()) y -= kHeight;
    if (y < 0) y = 0;
    while (x + kWidth >= vis.maxX()) x -= kWidth;
    if (x < 0) x = 0;
    placed_ = eng::Vec2(x, y);
    setPosition(placed_);
    return true;
}

bool EmotionLayer::commonIsNeedClose(eng::Touch* touch) {
    // The placed rectangle is in the parent's space: compare there, whatever the parent.
    eng::Vec2 at = getParent() ? getParent()->convertToNodeSpace(touch->getLocation()) : touch->getLocation();
    // True for a touch outside the picker.
    return !eng::Rect(placed_.x, placed_.y, kWidth, kHeight).containsPoint(at);
}

eng::TableViewCell* EmotionLayer::cellAtIndex(eng::TableView* table, long idx) {
    eng::TableViewCell* cell = table->dequeueCell();
    if (!cell) {
        cell = eng::TableViewCell::create();
        ChatPanel::addNineSlice(cell, kCellImage, kCell, kCell, 0.5f, 0.5f, kCell / 2, kCell / 2);
    }
    // A reused cell still carries the animation of its former index. The background stays, since
    // it was added when the cell was made.
    cell->removeChildByTag(kAnimationTag, true);
    AnimationRole* anim = AnimationRole::create(QNRichEdit::kEmotionAnimation);
    // Without the animation the cell shows just its background, and the grid keeps its shape.
    if (!anim) return cell;
    // Action names count from 1, so index 0 plays "1".
    anim->play(std::to_string(idx + 1), 1);
    anim->setAnchorPoint(eng::Vec2(0, 0.5f));
    anim->setPosition(kCell / 2, kCell / 2);
    cell->addChild(anim, 0, kAnimationTag);
    return cell;
}

void EmotionLayer::cellTouched(eng::TableView*, eng::TableViewCell* cell) {
    if (!edit_ || !cell) return;
    // The same shift as in cellAtIndex, so the code matches the picture touched. Index 4 gives
    // "#表5#", the form that ChatPanel::cutForSending keeps whole. Nothing here closes the picker,
    // so several emotions can be put in one after another.
    int n = static_cast<int>(cell->getIdx()) + 1;
    std::string action = std::to_string(n);
    edit_->insertAnim("#表" + action + "#", QNRichEdit::kEmotionAnimation, action);
}
