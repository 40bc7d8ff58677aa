/*
 * Shows the player's own gang from one server record that the layer owns, and opens an input
 * window for editing its notice. create hands the record to init, which stores it through
 * updateData before any widget exists and fills the labels and the table at the end. The table
 * pulls its rows through numberOfCells and cellAtIndex, which read tab_ and record_, so a change
 * to either reaches the screen only after a reloadData.
 */
#include "Scene/GangLayer.h"

#include <cstdio>
#include <string>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Scene/MemberItem.h"
#include "Scene/SkillItem.h"
#include "Tlv/TlvPacker.h"
#include "Tlv/Tlv_addData.h"
#include "Tlv/Tlv_addEditBox.h"
#include "Tlv/Tlv_clearData.h"
#include "Tlv/Tlv_closeWin.h"
#include "Tlv/Tlv_editbox.h"
#include "Tlv/Tlv_sendData.h"
#include "Util/ResMgr.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"

namespace {
constexpr uint16_t kNoticeCode = 0x1E05;

eng::Node* centredAt(eng::Node* n, const eng::Vec2& at) {
    if (n) {
        n->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        n->setPosition(at);
    }
    return n;
}

QNLableTTF* label() { return QNLableTTF::create("", FontStyle::FONT_HEI, 20); }

// The notice as shown: wrapped at the width, cut after the last line that fits.
void showNotice(QNLableTTF* notice, const char* text) {
    notice->setString(text ? text : "");
    const auto& lines = notice->getLines();
    if (lines.size() <= static_cast<size_t>(GangLayer::kNoticeLines)) return;
    std::string kept;
    for (int i = 0; i < GangLayer::kNoticeLines; ++i) kept += lines[static_cast<size_t>(i)].text;
    notice->setString(kept);
}
} // namespace

GangLayer* GangLayer::_gangLayer = nullptr;

GangLayer::GangLayer(Velmora_Protocal_15_2* record) : record_(record) {
    // The first live panel keeps the slot. A second one made meanwhile does not replace it, and
    // the destructor clears the slot only for its holder.
    if (!_gangLayer) _gangLayer = this;
}

GangLayer::~GangLayer() {
    if (_gangLayer == this) _gangLayer = nullptr;
    freeData();
}

GangLayer* GangLayer::create(Velmora_Protocal_15_2* record) {
    auto* layer = new GangLayer(nullptr);  // autoreleased by its base
    layer->init(record);
    return layer;
}

void GangLayer::freeData() {
    velmora_free_15_2(record_);
    // Cleared at once, so that rows() reports an empty table and the header turns blank instead of
    // reading freed memory.
    record_ = nullptr;
}

bool GangLayer::init(Velmora_Protocal_15_2* record) {
    updateData(record);  // owned from here on, whatever follows
    if (!CommonModalLayer::init()) return false;
    const eng::Vec2 c = VisibleRect::center();
    const float right = VisibleRect::right().x, top = VisibleRect::top().y;

    if (eng::Scale9Sprite* f = eng::Scale9Sprite::create("gui/frame_1.png")) {
        f->setPreferredSize(eng::Size(710, 380));
        addChild(centredAt(f, c), -1);
    }
    if (eng::Scale9Sprite* bar = eng::Scale9Sprite::create("gui/title_blue.png")) {
        bar->setPreferredSize(eng::Size(710, bar->getContentSize().height));
        addChild(centredAt(bar, eng::Vec2(c.x, c.y + 210)), 0);
    }
    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(eng::Vec2(0, 0));
    addChild(menu, 1);
    if (QNButton* b = QNButton::create("gui/btn_close.png", [this](eng::Ref* s) { onClickClose(s); }))
        menu->addChild(centredAt(b, eng::Vec2(c.x + 335, c.y + 210)));

    table_ = eng::TableView::create(this, eng::Size(400, 300));
    if (table_) {
        table_->setDelegate(this);
        table_->setDirection(eng::ScrollView::Direction::Vertical);
        table_->setFillOrder(eng::TableView::FillOrder::TopDown);
        table_->setAnchorPoint(eng::Vec2(0, 0));
        table_->setPosition(eng::Vec2(c.x - 350, c.y - 130));
        addChild(table_);
    }
    for (int i = 0; i < kHeaderLabels; ++i) {
        header_[i] = label();
        if (header_[i]) addChild(centredAt(header_[i], eng::Vec2(right - 300, top - 180 - 30.0f * static_cast<float>(i))));
    }
    notice_ = label();
    if (notice_) {
        notice_->setMaxLineWidth(kNoticeWidth);
        addChild(centredAt(notice_, eng::Vec2(right - 300, top - 360)));
    }

    ResMgr* strings = ResMgr::getInstance();
    const struct {
        const char* key;
        void (GangLayer::*handler)(eng::Ref*);
    } row[kButtons] = {{"exitgang", &GangLayer::onClickExit},
                       {"editnotice", &GangLayer::onClickEdit},
                       {"requestlist", &GangLayer::onClickRequire},
                       {"gangskill", &GangLayer::onClickSkill},
                       {"gangmember", &GangLayer::onClickMember}};
    for (int i = 0; i < kButtons; ++i) {
        auto handler = row[i].handler;
        QNButton* b = QNButton::createWithScale9("gui/nbtn_blue.png", strings->getString(row[i].key)->getCString(),
                                                 FontStyle::BUTTON, eng::Size(130, 50),
                                                 [this, handler](eng::Ref* s) { (this->*handler)(s); });
        buttons_[i] = b;
        if (b) menu->addChild(centredAt(b, eng::Vec2(c.x - 280 + 140.0f * static_cast<float>(i), c.y - 170)));
    }
    // updateData ran at the top of init, when there were no labels and no table, so the content is
    // first shown here.
    showHeaderAndNotice();
    if (table_) table_->reloadData();
    return true;
}

void GangLayer::updateData(Velmora_Protocal_15_2* record) {
    // Passing the record already held only refreshes the display; without this test it would be
    // freed and then read. The table reloads after the swap because its rows are taken from
    // record_.
    if (record != record_) {
        freeData();
        record_ = record;
    }
    if (table_) table_->reloadData();
    showHeaderAndNotice();
}

void GangLayer::showHeaderAndNotice() {
    const Velmora_Protocal_15_2* r = record_;
    auto set = [](QNLableTTF* l, const char* text) {
        if (l) l->setString(text ? text : "");
    };
    // Both stay empty without a record, so the labels are blanked rather than left with old
    // values. With 12 of 50 members the first reads "12/50".
    char members[16] = "", fourth[16] = "";
    if (r) {
        std::snprintf(members, sizeof members, "%d/%d", r->curMemberNum, r->maxMemberNum);
        std::snprintf(fourth, sizeof fourth, "%d", static_cast<int>(r->value4));
    }
    set(header_[0], r ? r->gangName : nullptr);
    set(header_[1], r ? r->level : nullptr);
    set(header_[2], members);
    set(header_[3], r ? r->master : nullptr);
    set(header_[4], fourth);
    if (notice_) showNotice(notice_, r ? r->pubinfo : nullptr);
}

// A null array or a count of zero or less gives no rows, so an index from 0 to one below the
// result can be used on the array. The tab is a parameter because cellAtIndex needs both lengths,
// not just that of the shown tab.
int GangLayer::rows(Tab tab) const {
    if (!record_) return 0;
    if (tab == TAB_SKILLS) return record_->skills && record_->skillCount > 0 ? record_->skillCount : 0;
    return record_->members && record_->memberCount > 0 ? record_->memberCount : 0;
}

long GangLayer::numberOfCells(eng::TableView*) { return rows(tab_); }

eng::Size GangLayer::cellSize(eng::TableView*) { return eng::Size(kRowWidth, kRowHeight); }

eng::TableViewCell* GangLayer::cellAtIndex(eng::TableView* t, long idx) {
    eng::TableViewCell* cell = t->dequeueCell();
    // The lists can differ in length, so each is checked by itself: with 3 skills and 10 members,
    // index 5 gives a null skill and a valid member.
    const bool hasSkill = idx >= 0 && idx < rows(TAB_SKILLS), hasMember = idx >= 0 && idx < rows(TAB_MEMBERS);
    Velmora_GangSkill* skill = hasSkill ? &record_->skills[idx] : nullptr;
    Velmora_GangMember* member = hasMember ? &record_->members[idx] : nullptr;
    // A new cell gets both kinds of row at the same spot, so one dequeued after a tab switch fits
    // either tab and needs only its visibility changed.
    if (!cell) {
        cell = eng::TableViewCell::create();
        const eng::Vec2 at(250, kRowHeight / 2);
        if (SkillItem* s = SkillItem::create(skill)) cell->addChild(centredAt(s, at), 0, kSkillRowTag);
        if (MemberItem* m = MemberItem::create(member)) cell->addChild(centredAt(m, at), 0, kMemberRowTag);
    }
    auto* s = dynamic_cast<SkillItem*>(cell->getChildByTag(kSkillRowTag));
    auto* m = dynamic_cast<MemberItem*>(cell->getChildByTag(kMemberRowTag));
    if (s) s->setVisible(tab_ == TAB_SKILLS);
    if (m) m->setVisible(tab_ == TAB_MEMBERS);
    // Only the shown row gets new data; the hidden one is refreshed when its tab is chosen and the
    // table reloads.
    if (tab_ == TAB_SKILLS && s) s->updateData(skill);
    if (tab_ == TAB_MEMBERS && m) m->updateData(member);
    return cell;
}

void GangLayer::cellTouched(eng::TableView*, eng::TableViewCell*) {}

// Detaching may release the last reference to the panel, and its destructor then frees the record,
// so nothing may use the members afterwards.
void GangLayer::onClickClose(eng::Ref*) { removeFromParentAndCleanup(true); }

void GangLayer::onClickSkill(eng::Ref*) {
    tab_ = TAB_SKILLS;
    if (table_) table_->reloadData();
}

void GangLayer::onClickMember(eng::Ref*) {
    tab_ = TAB_MEMBERS;
    if (table_) table_->reloadData();
}

void GangLayer::onClickExit(eng::Ref*) {}
void GangLayer::onClickRequire(eng::Ref*) {}

void GangLayer::onClickEdit(eng::Ref*) {
    VelmoraRole* me = GlobalData::getMainRole();
    // The role's id goes into the OK script, so no window is opened without a main role.
    if (!me) {
        eng::log("gang notice: no main role, no notice window");
        return;
    }
    auto* window = new Tlv_editbox();  // a builder; autoreleased by its base
    window->setPrompt(getStringCopy("修改帮派宗旨"));
    window->setOkCaption(getStringCopy("确定"));
    window->setCancelCaption(getStringCopy("取消"));
    window->setInputLimit(kNoticeLimit);
    int okLen = 0, cancelLen = 0;
    // The steps are packed in the order listed, with the send last so that the role id and the
    // edit box come before it. pack fills okLen, which must be handed over together with its
    // script.
    char* ok = TlvPacker::pack(
        {new Tlv_clearData, new Tlv_addData(me->roleId, 4), new Tlv_addEditBox, new Tlv_sendData(kNoticeCode)}, &okLen);
    window->setOkScript(ok, okLen);
    char* cancel = TlvPacker::pack({new Tlv_closeWin(0)}, &cancelLen);
    window->setCancelScript(cancel, cancelLen);
    window->run();
}
