#pragma once
#include "Common/CommonModalLayer.h"
#include "Net/velmora_gang.h"
#include "eng/TableViewDataSource.h"
#include "eng/TableViewDelegate.h"

class QNButton;
class QNLableTTF;
namespace eng {
class Ref;
class TableView;
}

// The own-gang panel: the gang's header values and notice, and a table of its skills or its
// members. The notice is edited through an input window whose OK sends it to the server;
// the panel changes only when the server sends the gang again.
class GangLayer : public CommonModalLayer, public eng::TableViewDataSource, public eng::TableViewDelegate {
public:
    enum Tab { TAB_SKILLS = 0, TAB_MEMBERS = 1 };
    static constexpr int kSkillRowTag = 101, kMemberRowTag = 102;
    static constexpr float kRowWidth = 400, kRowHeight = 48;
    static constexpr int kHeaderLabels = 5, kButtons = 5;
    // The notice wraps at this width and shows at most this many lines, so that it stays
    // between the header labels and the button row.
    static constexpr float kNoticeWidth = 260;
    static constexpr int kNoticeLines = 3;
    static constexpr int kNoticeLimit = 100;

    // The open own-gang panel, or null.
    static GangLayer* getInstance() { return _gangLayer; }
    // A new panel (autoreleased, not yet added anywhere) that owns the record.
    static GangLayer* create(Velmora_Protocal_15_2* record);
    ~GangLayer() override;

    using CommonModalLayer::init;
    virtual bool init(Velmora_Protocal_15_2* record);
    // Frees the shown record and takes this one over: the rows of the shown tab, the header
    // labels and the notice are shown anew.
    void updateData(Velmora_Protocal_15_2* record);
    // Releases the held record, if any.
    void freeData();
    const Velmora_Protocal_15_2* getRecord() const { return record_; }
    // The gang's notice as last shown.
    const char* getPubinfo() const { return record_ ? record_->pubinfo : nullptr; }

    Tab getTab() const { return tab_; }
    eng::TableView* getTable() const { return table_; }
    QNLableTTF* getNotice() const { return notice_; }
    QNLableTTF* getHeader(int i) const { return i >= 0 && i < kHeaderLabels ? header_[i] : nullptr; }
    QNButton* getButton(int i) const { return i >= 0 && i < kButtons ? buttons_[i] : nullptr; }

    long numberOfCells(eng::TableView* table) override;
    eng::Size cellSize(eng::TableView* table) override;
    eng::TableViewCell* cellAtIndex(eng::TableView* table, long idx) override;
    void cellTouched(eng::TableView* table, eng::TableViewCell* cell) override;

    void onClickClose(eng::Ref* sender);
    void onClickEdit(eng::Ref* sender);
    void onClickSkill(eng::Ref* sender);
    void onClickMember(eng::Ref* sender);
    void onClickExit(eng::Ref* sender);
    void onClickRequire(eng::Ref* sender);

private:
    explicit GangLayer(Velmora_Protocal_15_2* record);
    void showHeaderAndNotice();
    int rows(Tab tab) const;
    static GangLayer* _gangLayer;
    Velmora_Protocal_15_2* record_;
    Tab tab_ = TAB_SKILLS;
    eng::TableView* table_ = nullptr;  // children of the panel
    QNLableTTF* notice_ = nullptr;
    QNLableTTF* header_[kHeaderLabels] = {};
    QNButton* buttons_[kButtons] = {};
};
