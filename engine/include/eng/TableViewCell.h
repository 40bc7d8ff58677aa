#pragma once
#include "eng/Node.h"

namespace eng {

// A cell of a TableView: a node that knows its index, placed by the table as a child
// of its container with anchor (0, 0) at the cell's offset.
class TableViewCell : public Node {
public:
    static constexpr long kNoIndex = -1;
    static TableViewCell* create();  // autoreleased
    bool init() override;

    long getIdx() const { return idx_; }
    void setIdx(long idx) { idx_ = idx; }
    // Called when the cell is recycled; the index becomes kNoIndex.
    virtual void reset() { idx_ = kNoIndex; }

private:
    long idx_ = kNoIndex;
};

} // namespace eng
