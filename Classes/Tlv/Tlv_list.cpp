/*
 * Packs the list item, and opens a window that shows its entries as rows of a table. show creates
 * the window, and layout reads the value, computes the frame and the common row height, and only
 * then adds the table, whose rows cellAtIndex fills from items. A touched row leads to
 * SelectItemCallback. The texts, scripts and entries live in the object until onExit or the
 * destructor drops them.
 */
#include "Tlv/Tlv_list.h"

#include "Tlv/Tlv.h"
#include "Tlv/TlvValueReader.h"
#include "Tlv/TlvWindowParts.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Scale9Sprite.h"
#include "eng/Scene.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "gui/QNLableTTF.h"
#include "gui/RichText.h"

namespace {

constexpr const char* kKind = "list window";
constexpr const char* kFrame = "gui/frame_9.png";
constexpr const char* kTitleBar = "gui/title_small.png";
constexpr const char* kCellPicture = "gui/btn_item.png";
constexpr const char* kFont = "FZHei-B01S";
constexpr int kTitleBarWidth = 270;
constexpr int kCellTextWrap = Tlv_list::kTableWidth - 20;
// tag, length, type, id, width, height, four u16 counts, two s32 counts, the count byte.
constexpr long kFixedBytes = 36;

} // namespace

using TlvWindowParts::replace;

Tlv_list::Tlv_list() = default;

Tlv_list::~Tlv_list() { freeFields(); }

// Clearing items here means that a row asked for after onExit is out of range, which cellAtIndex
// answers with an empty text.
void Tlv_list::freeFields() {
    for (char** f : {&title, &okCaption, &okScript, &cancelCaption, &cancelScript, &text}) replace(*f, nullptr);
    okScriptLen = cancelScriptLen = 0;
    items.clear();
}

void Tlv_list::onExit() {
    CommonModalLayer::onExit();
    freeFields();
}

void Tlv_list::setTitle(char* s) { replace(title, s); }
void Tlv_list::setOkCaption(char* s) { replace(okCaption, s); }
void Tlv_list::setCancelCaption(char* s) { replace(cancelCaption, s); }
void Tlv_list::setText(char* s) { replace(text, s); }

void Tlv_list::setOkScript(char* s, int len) { replace(okScript, okScriptLen, s, len); }
void Tlv_list::setCancelScript(char* s, int len) { replace(cancelScript, cancelScriptLen, s, len); }

// Covers everything but the entries, which itemTotal adds. With 20 bytes of texts and 30 of
// scripts, rest is 36 + 20 + 30 = 86.
int Tlv_list::getTlvDatalen() {
    long rest = kFixedBytes + velmora_strlen(okCaption) + velmora_strlen(cancelCaption) + velmora_strlen(title) +
                velmora_strlen(text) + okScriptLen + cancelScriptLen;
    return itemTotal(rest, true, kKind);
}

char* Tlv_list::getTlvData() {
    int total = getTlvDatalen();
    if (total < 0) return nullptr;
    // The constants 2 and 0 are the type byte and the window id. The length is total - 6, so it
    // includes the type byte, although show gets its value from after that byte. The entry count
    // goes into one byte and so cannot exceed 255.
    char* item = TLV_PACK_ITEM(total, ">HiBiiiHpHpHpHpipipB", SVRCTRL_TAG_LIST, total - 6, 2, 0, width, height,
                               velmora_strlen(okCaption), okCaption, velmora_strlen(cancelCaption), cancelCaption,
                               velmora_strlen(title), title, velmora_strlen(text), text, okScriptLen, okScript,
                               cancelScriptLen, cancelScript, static_cast<int>(items.size()));
    // The flag must be the same as in getTlvDatalen, or the bytes written would not match the size
    // allocated.
    return withEntries(item, total, true);
}

void Tlv_list::show(const char* value, int len) {
    // layout uses the running scene unchecked, so nothing is created without one.
    if (!eng::Director::getInstance()->getRunningScene()) return;
    auto* list = new Tlv_list();  // autoreleased by its base
    if (!list->initWithColor(eng::Color4B(0, 0, 0, 0))) return;
    list->layout(value, len);
}

void Tlv_list::layout(const char* value, int len) {
    TlvValueReader r = TLV_VALUE_READER(value, len);
    // The reads must follow the order in getTlvData. Even the unused width and height have to be
    // consumed, or the captions would be read from the wrong place.
    int32_t winId = r.i32();
    r.i32();  // width and height: the panel has its own size
    r.i32();
    okCaption = r.str16();
    cancelCaption = r.str16();
    title = r.str16();
    text = r.str16();
    okScript = r.str32(&okScriptLen);
    cancelScript = r.str32(&cancelScriptLen);
    int count = r.u8();
    eng::log("layout:: itemnum=%d", count);
    items.clear();
    readItems(r, count, kKind);
    int id = windowIdFrom(winId);

    const int w = kPanelWidth;
    // A visible height of 640 gives a panel 384 high. The table is then 220 by 364, which leaves a
    // margin of 10 on each side.
    const int h = static_cast<int>(static_cast<float>(VisibleRect::getVisibleHeight()) * 0.6f);
    eng::Vec2 c = VisibleRect::center();
    frame = eng::Rect(c.x - static_cast<float>(w / 2), c.y - static_cast<float>(h / 2), static_cast<float>(w),
                      static_cast<float>(h));

    background = eng::Scale9Sprite::create(kFrame);
    // A picture that cannot be loaded is left out, and the window opens without it.
    if (background) {
        background->setContentSize(frame.size);
        background->setAnchorPoint(eng::Vec2(0, 0));
        background->setPosition(frame.origin);
        addChild(background);
    }
    if (eng::Scale9Sprite* bar = eng::Scale9Sprite::create(kTitleBar)) {
        bar->setContentSize(eng::Size(kTitleBarWidth, bar->getOriginalSize().height));
        bar->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        // Centred 5 above the panel's top edge, so the bar lies across it; at 270 wide it also
        // sticks out 15 on either side of the 240 panel.
        bar->setPosition(frame.origin.x + static_cast<float>(w) / 2, frame.origin.y + static_cast<float>(h) + 5);
        addChild(bar);
    }

    // The rows share one height, that of the tallest measured text plus 10. Measured heights of 30
    // and 62 give 72; a single one of 30 gives 40, which is raised to 50.
    cellHeight = 0;
    for (const auto& e : items) {
        if (!e->text) continue;
        RichText* probe = RichText::create(e->text, e->textLen);
        probe->setWidth(w);
        cellHeight = std::max(cellHeight, probe->getHeight() + 10);
    }
    // Also when no entry has a text: a table of rows 0 high has no row to touch.
    cellHeight = std::max(cellHeight, kMinCellHeight);

    // cellHeight has to be final by now, because cellSize and cellAtIndex answer the table with
    // it.
    addTable(eng::Size(kTableWidth, static_cast<float>(h - 20)), frame.origin.x + 10, frame.origin.y + 10);

    if (title) {
        QNLableTTF* label = QNLableTTF::create(title, kFont, 20);
        label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        label->setPosition(frame.origin.x + static_cast<float>(w) / 2, frame.origin.y + static_cast<float>(h) + 10);
        addChild(label);
    }

    eng::Director::getInstance()->getRunningScene()->addChild(this, 0, id);
    TlvWindowParts::popIn(this);
}

eng::Size Tlv_list::cellSize(eng::TableView*) { return eng::Size(kTableWidth, static_cast<float>(cellHeight)); }

// A new cell gets its background and text once, under fixed tags, and a recycled one keeps both
// and changes only the text. This works because the row height does not change after layout.
eng::TableViewCell* Tlv_list::cellAtIndex(eng::TableView* table, long idx) {
    eng::TableViewCell* cell = table->dequeueCell();
    const float ch = static_cast<float>(cellHeight);
    if (!cell) {
        cell = eng::TableViewCell::create();
        if (eng::Scale9Sprite* bg = eng::Scale9Sprite::create(kCellPicture)) {
            bg->setContentSize(eng::Size(kTableWidth, ch));
            bg->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
            bg->setPosition(kTableWidth / 2.0f, ch / 2);
            cell->addChild(bg, 0, kCellBackgroundTag);
        }
        RichText* rt = RichText::create(nullptr, 0);
        rt->setWidth(kCellTextWrap);
        rt->setAnchorPoint(eng::Vec2(0, 0.5f));
        rt->setPosition(10, ch / 2);
        cell->addChild(rt, 1, kCellTextTag);
    }
    if (auto* rt = dynamic_cast<RichText*>(cell->getChildByTag(kCellTextTag))) {
        // An index outside items gives a null entry, so the row is shown empty instead of reading
        // past the end.
        const ItemEvent* e = idx >= 0 && idx < static_cast<long>(items.size()) ? items[static_cast<size_t>(idx)].get()
                                                                                : nullptr;
        // A recycled cell would still show the row it showed before.
        if (e && e->text) rt->setText(e->text, e->textLen);
        else rt->setText(nullptr, 0);
    }
    return cell;
}

void Tlv_list::cellHighlighted(eng::TableView*, eng::TableViewCell*) { eng::log("list row highlighted"); }
void Tlv_list::cellUnhighlighted(eng::TableView*, eng::TableViewCell*) { eng::log("list row unhighlighted"); }

// Nothing here removes the window, so it remains open unless one of the two scripts closes it.
void Tlv_list::SelectItemCallback() { runRowThenOk(okScript, okScriptLen); }
