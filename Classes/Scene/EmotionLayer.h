#pragma once
// The emotion picker: a popup grid of the 60 animated emotions. A tap on a cell appends
// that emotion's code to the edit box it was opened for; it stays open for more taps and
// closes when a touch begins outside it.
#include "Common/CommonModalLayer.h"
#include "eng/TableViewDataSource.h"
#include "eng/TableViewDelegate.h"

class QNRichEdit;
class QNTableView;

class EmotionLayer : public CommonModalLayer, public eng::TableViewDataSource, public eng::TableViewDelegate {
public:
    static constexpr int kCount = 60;
    static constexpr float kWidth = 400, kHeight = 200, kCell = 40;
    static constexpr int kAnimationTag = 100;
    static constexpr const char* kCodeFormat = "#表%d#";

    static EmotionLayer* _curEmotionLayer;

    // Removes the open picker first. The new one lies at the point (in its parent's space),
    // moved to stay on screen; null when its node cannot be set up. Autoreleased, on no
    // parent yet. The edit box is not held: the picker lives inside the box's window.
    static EmotionLayer* create(const eng::Vec2& point, QNRichEdit* edit);
    static void close();
    void onClickClose(eng::Ref* sender);
    ~EmotionLayer() override;

    bool commonIsNeedClose(eng::Touch* touch) override;

    long numberOfCells(eng::TableView* table) override { return kCount; }
    eng::Size cellSize(eng::TableView* table) override { return eng::Size(kCell, kCell); }
    eng::TableViewCell* cellAtIndex(eng::TableView* table, long idx) override;
    void cellTouched(eng::TableView* table, eng::TableViewCell* cell) override;

    eng::Vec2 getPlacedPosition() const { return placed_; }
    QNTableView* getGrid() const { return grid_; }

private:
    EmotionLayer();
    bool build(const eng::Vec2& point, QNRichEdit* edit);

    QNRichEdit* edit_ = nullptr;  // not held
    eng::Vec2 placed_;
    QNTableView* grid_ = nullptr;  // child
};
