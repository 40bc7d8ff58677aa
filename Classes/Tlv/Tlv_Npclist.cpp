/*
 * Packs an NPC option window into one script item, and builds such a window on screen from an
 * item's value. show makes the window and layout fills it, reading the fields in the order
 * getTlvData writes them before joining the running scene. The table then asks cellAtIndex for its
 * rows, whose text comes from items. The window owns its texts and scripts and releases them on
 * leaving the scene or on destruction.
 */
#include "Tlv/Tlv_Npclist.h"

#include "Tlv/Tlv.h"
#include "Tlv/TlvValueReader.h"
#include "Tlv/TlvWindowParts.h"
#include "Util/ResourceName.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Scale9Sprite.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/RichText.h"

using TlvWindowParts::replace;

namespace {
constexpr const char* kKind = "NPC option window";
// tag, length, id, width, height, three u16 counts, an s32 count, the count byte.
constexpr long kFixedBytes = 29;
} // namespace

Tlv_Npclist::Tlv_Npclist() = default;

// onExit frees the fields of a shown window; this covers one that never entered a scene, such as
// one built only to be packed.
Tlv_Npclist::~Tlv_Npclist() { freeFields(); }

// Pointers and lengths are cleared together, so a second call finds nothing left to free.
void Tlv_Npclist::freeFields() {
    for (char** f : {&firstText, &okScript, &secondText, &headName}) replace(*f, nullptr);
    firstTextLen = secondTextLen = headNameLen = okScriptLen = 0;
    items.clear();
}

void Tlv_Npclist::onExit() {
    CommonModalLayer::onExit();
    freeFields();
}

void Tlv_Npclist::setHeadName(char* s) { replace(headName, headNameLen, s, velmora_strlen(s)); }
void Tlv_Npclist::setFirstText(char* s) { replace(firstText, firstTextLen, s, velmora_strlen(s)); }
void Tlv_Npclist::setSecondText(char* s) { replace(secondText, secondTextLen, s, velmora_strlen(s)); }
// The length comes from the caller because a script is binary: its integers hold zero bytes, where
// a string length would stop.
void Tlv_Npclist::setOkScript(char* s, int len) { replace(okScript, okScriptLen, s, len); }

// Must count the same bytes that getTlvData packs. With a first text of 5 bytes, no second text, a
// script of 10 and a head name of 3, rest is 29 + 18 = 47 before the options are added.
int Tlv_Npclist::getTlvDatalen() {
    long rest = kFixedBytes + velmora_strlen(firstText) + velmora_strlen(secondText) + okScriptLen + headNameLen;
    return itemTotal(rest, false, kKind);
}

char* Tlv_Npclist::getTlvData() {
    int total = getTlvDatalen();
    if (total < 0) return nullptr;
    // The length field leaves out the 6 bytes of tag and length, hence total - 6. The count byte
    // comes last, so the option entries can follow it directly.
    char* item = TLV_PACK_ITEM(total, ">HiiiiHpHpipHpB", SVRCTRL_TAG_NPCLIST, total - 6, 0, width, height,
                               velmora_strlen(firstText), firstText, velmora_strlen(secondText), secondText,
                               okScriptLen, okScript, headNameLen, headName, static_cast<int>(items.size()));
    return withEntries(item, total, false);
}

// layout adds the window to the running scene without checking for one, so the check has to come
// first.
void Tlv_Npclist::show(const char* value, int len) {
    if (!eng::Director::getInstance()->getRunningScene()) return;
    auto* window = new Tlv_Npclist();  // autoreleased by its base
    if (!window->initWithColor(eng::Color4B(0, 0, 0, 0))) return;
    window->layout(value, len);
}

// Overwrites the text and script pointers without releasing old ones, so it belongs on a fresh
// window, as show makes it.
void Tlv_Npclist::layout(const char* value, int len) {
    TlvValueReader r = TLV_VALUE_READER(value, len);
    int32_t winId = r.i32();
    // Both reads must stay although their results are dropped: they move the reader on to the
    // first text.
    r.i32();  // width and height: the panel has its own size
    r.i32();
    firstText = r.str16(&firstTextLen);
    secondText = r.str16(&secondTextLen);
    okScript = r.str32(&okScriptLen);
    headName = r.str16(&headNameLen);
    int count = r.u8();
    eng::log("layout:: itemnum=%d", count);
    items.clear();
    readItems(r, count, kKind);
    int id = windowIdFrom(winId);

    const eng::Vec2 m = VisibleRect::center();
    frame = eng::Rect(m.x - kPanelWidth / 2, m.y - kPanelHeight / 2, kPanelWidth, kPanelHeight);

    // One picture serves both halves. The plain one is anchored at its right edge and the flipped
    // one at its left, so they meet at the centre m.
    for (bool mirrored : {false, true}) {
        eng::Sprite* half = eng::Sprite::create("gui/frame_3.png");
        if (!half) continue;
        half->setFlippedX(mirrored);
        half->setAnchorPoint(mirrored ? eng::Vec2(0, 0.5f) : eng::Vec2(1, 0.5f));
        half->setPosition(m);
        addChild(half);
    }
    if (headNameLen > 0 && headName) {
        // The name comes from the server: a refused one shows no head, like a missing picture.
        if (auto path = ResourceName::path("rolehead/%s.png", headName)) {
            if (eng::Sprite* head = eng::Sprite::create(*path)) {
                head->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
                head->setPosition(frame.origin.x + 50, m.y + 50);
                addChild(head, 0, kHeadTag);
            }
        } else {
            eng::log("%s: head picture name refused", kKind);
        }
    }
    // Both texts are anchored at their lower left corner and centred by half their width: 300 / 2
    // = 150 here, 350 / 2 = 175 below.
    if (firstTextLen > 0) {
        auto* view = QNRichTextScrollView::create(firstText, firstTextLen, eng::Size(300, 40));
        view->setAnchorPoint(eng::Vec2(0, 0));
        view->setPosition(m.x - 150, m.y + 80);
        view->setName("first");
        addChild(view);
    }
    if (secondTextLen > 0) {
        auto* view = QNRichTextScrollView::create(secondText, secondTextLen, eng::Size(350, 50));
        view->setAnchorPoint(eng::Vec2(0, 0));
        view->setPosition(m.x - 175, m.y + 35);
        view->setName("second");
        addChild(view);
    }
    // The x works out to m.x - 320 + 320 - 135 = m.x - 135, half a cell width left of the centre.
    // A height of 140 shows four rows of 35.
    addTable(eng::Size(kCellWidth, 140), frame.origin.x + kPanelWidth / 2.0f - 135, frame.origin.y + 10);

    eng::Director::getInstance()->getRunningScene()->addChild(this, 0, id);
    TlvWindowParts::popIn(this);
}

// Divider, highlight and text are created once per cell and found again by tag; a reused cell only
// gets its highlight hidden and its text replaced.
eng::TableViewCell* Tlv_Npclist::cellAtIndex(eng::TableView* table, long idx) {
    eng::TableViewCell* cell = table->dequeueCell();
    if (!cell) {
        cell = eng::TableViewCell::create();
        if (eng::Scale9Sprite* divider = eng::Scale9Sprite::create("gui/bg_div.png")) {
            divider->setContentSize(eng::Size(kCellWidth, divider->getOriginalSize().height));
            divider->setAnchorPoint(eng::Vec2(0.5f, 0));
            divider->setPosition(kCellWidth / 2.0f, 0);
            cell->addChild(divider, 0, kDividerTag);
        }
        if (eng::Scale9Sprite* mark = eng::Scale9Sprite::create("gui/listitem_sel.png")) {
            mark->setContentSize(eng::Size(kCellWidth, kCellHeight));
            mark->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
            mark->setPosition(kCellWidth / 2.0f, kCellHeight / 2.0f);
            mark->setVisible(false);
            cell->addChild(mark, 0, kMarkTag);
        }
        // Added at z-order 1, so the text draws above the divider and the highlight, both at 0.
        RichText* text = RichText::create(nullptr, 0);
        text->setWidth(kCellWidth - 20);
        text->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        text->setPosition(kCellWidth / 2.0f, kCellHeight / 2.0f);
        cell->addChild(text, 1, kTextTag);
    }
    if (eng::Node* mark = cell->getChildByTag(kMarkTag)) mark->setVisible(false);  // a recycled highlight
    if (auto* text = dynamic_cast<RichText*>(cell->getChildByTag(kTextTag))) {
        // An index outside items gives a blank row; that includes every index once onExit has
        // emptied the list.
        const ItemEvent* e = idx >= 0 && idx < static_cast<long>(items.size()) ? items[static_cast<size_t>(idx)].get()
                                                                                : nullptr;
        if (e && e->text) text->setText(e->text, e->textLen);
        else text->setText(nullptr, 0);
    }
    return cell;
}

void Tlv_Npclist::cellHighlighted(eng::TableView*, eng::TableViewCell* cell) {
    if (eng::Node* mark = cell->getChildByTag(kMarkTag)) mark->setVisible(true);
}

void Tlv_Npclist::cellUnhighlighted(eng::TableView*, eng::TableViewCell* cell) {
    if (eng::Node* mark = cell->getChildByTag(kMarkTag)) mark->setVisible(false);
}

void Tlv_Npclist::SelectItemCallback() { runRowThenOk(okScript, okScriptLen); }
