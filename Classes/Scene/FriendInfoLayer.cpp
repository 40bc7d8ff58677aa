/*
 * Builds a modal panel of nine captioned values and eleven slot buttons around the screen centre
 * and fills it from one server record that it owns. create passes the record to init, which keeps
 * it and lets layout place the nodes and call showValues. updateData later swaps the record and
 * refreshes the same labels. The slot buttons all run the script of the record's first entry. The
 * first panel constructed registers itself in the static pointer, and its destructor clears that
 * pointer and frees the record.
 */
#include "Scene/FriendInfoLayer.h"

#include <cstdio>

#include "Scene/ChatPanel.h"
#include "Tlv/TlvScriptCopy.h"
#include "Util/VisibleRect.h"
#include "eng/Menu.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"

FriendInfoLayer* FriendInfoLayer::_friendInfoLayer = nullptr;

namespace {
constexpr const char* kFont = "FZHei-B01S";
constexpr float kFontSize = 20;

struct LabelPlace {
    const char* caption;
    float cx, cy;  // caption, from the centre
    float vx, vy;  // value
};
// The order must match the array in showValues, since value k is written beside caption k: entry
// 1, "等级：", gets the level.
constexpr LabelPlace kLabels[FriendInfoLayer::kValues] = {
    {"ID：", -30, -30, 30, -30},       {"等级：", -30, -60, 30, -60},      {"门派：", -30, -90, 30, -90},
    {"帮派：", -120, -120, -50, -120}, {"师父：", 50, -120, 120, -120},    {"配偶：", -120, -150, -50, -150},
    {"称号：", 50, -150, 120, -150},   {"心情：", -120, -180, -50, -180},  {"好友：", 50, -180, 120, -180},
};
// Two columns of five at x -130 and 130, 50 apart from y -20 to 180, and one slot between them at
// 0, 180.
constexpr float kSlotPlaces[FriendInfoLayer::kSlots][2] = {
    {-130, -20}, {-130, 30}, {-130, 80}, {-130, 130}, {-130, 180}, {130, -20},
    {130, 30},   {130, 80},  {130, 130}, {130, 180},  {0, 180},
};

QNLableTTF* addLabel(eng::Node* parent, const std::string& text, eng::Vec2 at) {
    QNLableTTF* label = QNLableTTF::create(text, kFont, kFontSize);
    if (!label) return nullptr;
    label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    label->setPosition(at);
    parent->addChild(label, 0);
    return label;
}
} // namespace

FriendInfoLayer::FriendInfoLayer() {
    if (!_friendInfoLayer) _friendInfoLayer = this;
}

FriendInfoLayer::~FriendInfoLayer() {
    if (_friendInfoLayer == this) _friendInfoLayer = nullptr;
    freeData();
}

// On null the caller must not free the record: the failed layer already owns it and frees it in
// its destructor.
FriendInfoLayer* FriendInfoLayer::create(Velmora_Protocal_6_13* record) {
    auto* layer = new FriendInfoLayer;  // autoreleased by its base
    if (!layer->init(record)) return nullptr;
    return layer;
}

bool FriendInfoLayer::init(Velmora_Protocal_6_13* record) {
    record_ = record;  // kept first: the panel owns it whatever happens next
    if (!CommonModalLayer::init()) return false;
    return layout();
}

bool FriendInfoLayer::layout() {
    const eng::Vec2 m = VisibleRect::center();
    frame_ = ChatPanel::addNineSlice(this, "gui/frame_1.png", 400, 450, 0.5f, 0.5f, m.x, m.y, -1);
    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(0, 0);
    addChild(menu, 1);
    close_ = QNButton::create("gui/btn_close.png", [this](eng::Ref*) { onClickClose(); });
    if (!close_) return false;
    close_->setPosition(m.x + 180, m.y + 205);
    menu->addChild(close_);
    for (int k = 0; k < kSlots; ++k) {
        slots_[k] = QNButton::create("gui/frame_2.png", [this](eng::Ref*) { onClickWepon(); });
        if (!slots_[k]) return false;
        slots_[k]->setPosition(m.x + kSlotPlaces[k][0], m.y + kSlotPlaces[k][1]);
        menu->addChild(slots_[k]);
    }
    for (int k = 0; k < kValues; ++k) {
        const LabelPlace& p = kLabels[k];
        addLabel(this, p.caption, m + eng::Vec2(p.cx, p.cy));
        values_[k] = addLabel(this, "", m + eng::Vec2(p.vx, p.vy));
    }
    showValues();
    return true;
}

void FriendInfoLayer::showValues() {
    const Velmora_Protocal_6_13* r = record_;
    // A std::string must not be built from a null pointer, so a missing text shows as empty.
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    // Sixteen bytes hold any 32-bit int: -2147483648 takes 11 characters and the terminator.
    char friends[16] = "";
    if (r) std::snprintf(friends, sizeof friends, "%d", static_cast<int>(r->friendCount));
    const std::string shown[kValues] = {
        r ? text(r->roleIdText) : "", r ? text(r->level) : "",  r ? text(r->sect) : "",
        r ? text(r->gang) : "",       r ? text(r->master) : "", r ? text(r->spouse) : "",
        r ? text(r->title) : "",      r ? text(r->mood) : "",   friends,
    };
    for (int k = 0; k < kValues; ++k)
        if (values_[k]) values_[k]->setString(shown[k]);
}

void FriendInfoLayer::updateData(Velmora_Protocal_6_13* record) {
    // The same pointer handed in again must not be freed, as it would then still be shown.
    if (record == record_) return;
    freeData();
    record_ = record;
    showValues();
}

void FriendInfoLayer::freeData() {
    velmora_free_6_13(record_);
    // Cleared so that a later freeData, such as the destructor's, does not free the record twice.
    record_ = nullptr;
}

void FriendInfoLayer::onClickClose() {
    // Keeps the panel alive until this method returns, since the removal may drop the last other
    // reference while the button's callback is still running.
    eng::RefPtr<FriendInfoLayer> self(this);
    removeFromParentAndCleanup(true);
}

void FriendInfoLayer::onClickWepon() {
    if (!record_ || record_->itemCount < 1 || !record_->items) return;
    const Velmora_ScriptItem& first = record_->items[0];
    // The script may close this panel, which frees the record: run a copy, and touch
    // nothing of the panel afterwards.
    TlvScriptCopy copy(first.script, first.scriptLen);
    copy.run();
}
