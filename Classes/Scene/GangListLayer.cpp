/*
 * Lists gangs from a server record that the layer owns and shows the message of the touched one in
 * a text view. create passes the record to init, which takes it over before building the table;
 * later records come in through updateData. The table callbacks read record_ directly, and
 * numberOfCells is the bound that cellAtIndex and cellTouched check before they index the array.
 */
#include "Scene/GangListLayer.h"

#include <cstdio>

#include "Util/ResMgr.h"
#include "Util/VisibleRect.h"
#include "eng/Menu.h"
#include "eng/Sprite.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/RichText.h"

namespace {
// One centre x per column. cellAtIndex builds six labels from these, and column i is later found
// by the tag kFirstLabelTag + i.
constexpr float kLabelX[] = {20, 60, 160, 260, 300, 360};

void setLabel(eng::TableViewCell* cell, int i, const char* text) {
    // The cast gives null when the label could not be created, and that column is then skipped. A
    // null text becomes an empty one, so a reused cell does not keep another gang's value.
    if (auto* l = dynamic_cast<QNLableTTF*>(cell->getChildByTag(GangListLayer::kFirstLabelTag + i)))
        l->setString(text ? text : "");
}
void setNumber(eng::TableViewCell* cell, int i, int32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "%d", static_cast<int>(v));
    setLabel(cell, i, s);
}

eng::Node* centredAt(eng::Node* n, float x, float y) {
    if (n) {
        n->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        n->setPosition(eng::Vec2(x, y));
    }
    return n;
}
} // namespace

GangListLayer* GangListLayer::_gangListLayer = nullptr;

GangListLayer::GangListLayer(Velmora_Protocal_15_12* record) : record_(record) {
    // Only the first live panel takes the slot, and only that panel's destructor gives it back.
    if (!_gangListLayer) _gangListLayer = this;
}

GangListLayer::~GangListLayer() {
    if (_gangListLayer == this) _gangListLayer = nullptr;
    velmora_free_15_12(record_);
}

GangListLayer* GangListLayer::create(Velmora_Protocal_15_12* record) {
    auto* layer = new GangListLayer(nullptr);  // autoreleased by its base
    layer->init(record);
    return layer;
}

bool GangListLayer::init(Velmora_Protocal_15_12* record) {
    updateData(record);  // owned from here on, whatever follows
    if (!CommonModalLayer::init()) return false;
    const eng::Vec2 c = VisibleRect::center();
    if (eng::Sprite* bg = eng::Sprite::create("gameui/storebg.png")) addChild(centredAt(bg, c.x, c.y), -1);
    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(eng::Vec2(0, 0));
    addChild(menu, 1);
    auto close = [this](eng::Ref* s) { onClickClose(s); };
    if (QNButton* b = QNButton::create("gui/btn_close.png", close)) menu->addChild(centredAt(b, 760, 400));
    ResMgr* strings = ResMgr::getInstance();
    const struct {
        const char* key;
        float y;
    } captioned[] = {{"join", 350}, {"creategang", 300}};
    for (const auto& k : captioned) {
        QNButton* b = QNButton::create("gui/nbtn_blue.png", strings->getString(k.key)->getCString(), FontStyle::BUTTON, close);
        if (b) menu->addChild(centredAt(b, 760, k.y));
    }
    table_ = eng::TableView::create(this, eng::Size(504, 160));
    if (table_) {
        table_->setDelegate(this);
        table_->setDirection(eng::ScrollView::Direction::Vertical);
        table_->setFillOrder(eng::TableView::FillOrder::TopDown);
        table_->setAnchorPoint(eng::Vec2(0, 0));
        table_->setPosition(eng::Vec2(228, 260));
        addChild(table_);
        // The record was stored before the table existed, so this reload brings in its first rows.
        table_->reloadData();
    }
    detail_ = QNRichTextScrollView::create("", 0, eng::Size(500, 180));
    if (detail_) {
        // Players write these messages: no links in them.
        detail_->getRichText()->setLinksAllowed(false);
        detail_->setPosition(eng::Vec2(200, 80));
        addChild(detail_);
    }
    return true;
}

void GangListLayer::updateData(Velmora_Protocal_15_12* record) {
    // Handing in the held record again must skip the free, which would leave record_ pointing at
    // released memory; the rows are then just reloaded.
    if (record != record_) {
        velmora_free_15_12(record_);
        record_ = record;
    }
    if (table_) table_->reloadData();
}

long GangListLayer::numberOfCells(eng::TableView*) {
    // Zero for a null record, a null array or a count that is not positive, so callers need no
    // null checks of their own.
    return record_ && record_->gangs && record_->count > 0 ? record_->count : 0;
}

eng::Size GangListLayer::cellSize(eng::TableView*) { return eng::Size(kRowWidth, kRowHeight); }

eng::TableViewCell* GangListLayer::cellAtIndex(eng::TableView* t, long idx) {
    eng::TableViewCell* cell = t->dequeueCell();
    if (!cell) {
        cell = eng::TableViewCell::create();
        for (int i = 0; i < 6; ++i)
            if (QNLableTTF* l = QNLableTTF::create("", FontStyle::FONT_HEI, 20))
                cell->addChild(centredAt(l, kLabelX[i], kRowHeight / 2), 0, kFirstLabelTag + i);
    }
    if (idx < 0 || idx >= numberOfCells(t)) return cell;
    const Velmora_GangListItem& g = record_->gangs[idx];
    setNumber(cell, 0, g.gangId);
    setLabel(cell, 1, g.gangName);
    setLabel(cell, 2, g.level);
    char members[32];
    // Two int values of full length need 23 characters and the terminator, so 32 is enough; 30 of
    // 50 members give "30/50".
    std::snprintf(members, sizeof members, "%d/%d", static_cast<int>(g.curMemberNum), static_cast<int>(g.maxMemberNum));
    setLabel(cell, 3, members);
    setNumber(cell, 4, g.money);
    setNumber(cell, 5, g.buildValue);
    return cell;
}

void GangListLayer::cellTouched(eng::TableView* t, eng::TableViewCell* cell) {
    const long idx = cell->getIdx();
    if (!detail_ || idx < 0 || idx >= numberOfCells(t)) return;
    const Velmora_GangListItem& g = record_->gangs[idx];
    // A null message is passed as an empty text with length 0, so that the length never describes
    // text that is not there.
    detail_->setText(g.message ? g.message : "", g.message ? g.messagelen : 0);
}

void GangListLayer::onClickClose(eng::Ref*) { removeFromParentAndCleanup(true); }
