#pragma once
// The item panels over a running map scene (map 9001, main role id 1 on line 2), with the
// placeholder pictures: grid lists as the server writes them, the inventory's openers,
// taps on its cells, slots and popup buttons, typing into input windows, and the frames the
// client sends to the loopback server once connected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Net/velmora_msgParse.h"
#include "Scene/BattleLayer.h"
#include "Scene/PackageGridInfoLayer.h"
#include "Scene/PackageLayer.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_editbox.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/IMEDispatcher.h"
#include "eng/Menu.h"
#include "eng/Scene.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "eng/TextField.h"
#include "../Tlv/TlvWindowTestSupport.h"
#include "support/BattleHarness.h"
#include "support/WireBytes.h"

namespace itempanels {

using support::WireBytes;

constexpr int kRoleId = support::BattleScript::kHeroId;

// One record of a 0x1402 list: grid id, state flags, use flags, icon, info, count.
inline std::string grid(int id, int flags, int usage = 0, int icon = 7, int count = 1, const std::string& info = "desc") {
    return WireBytes().u16(id).u16(flags).u16(usage).u16(icon).str16(info).u16(count);
}
inline std::string grids(const std::vector<std::string>& cells) {
    WireBytes w;
    w.u16(static_cast<int>(cells.size()));
    for (auto& c : cells) w.raw(c);
    return w;
}

// A frame as the client sends it: the hall word 0, then the body.
inline std::string sent(uint16_t code, const std::string& body) {
    return LoopbackPeer::frame(code, WireBytes().u16(0).raw(body).str());
}

using tlvtest::middleOf;
using tlvtest::named;

class ItemPanelHarness : public support::BattleHarness {
protected:
    void SetUp() override {
        BattleHarness::SetUp();
        if (IsSkipped()) return;
#ifdef VELMORA_PLACEHOLDERS
        eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
#else
        GTEST_SKIP() << "no placeholder pictures in this build (Python 3 missing)";
#endif
        init_svrctrl();
    }
    void TearDown() override {
        if (ime()->isKeyboardShown()) ime()->keyboardWillHide();
        PackageGridInfoLayer::close();
        if (PackageLayer* p = PackageLayer::getInstance()) p->removeFromParent();
        Tlv_msgbox::closeMsgBox();
        PackageLayer::freePackageGrids();
        init_svrctrl();
        BattleHarness::TearDown();
    }
    static eng::IMEDispatcher* ime() { return eng::IMEDispatcher::getInstance(); }
    eng::Scene* running() const { return eng::Director::getInstance()->getRunningScene(); }

    // The inventory in a use, through its opener: the local functions for the bag, the
    // deposit and the feed, the battle screen's item button for the battle use; the other
    // uses have no opener and are made directly.
    PackageLayer* openUse(PackageLayer::PackageType type, int petA = 0, int petB = 0) {
        switch (type) {
        case PackageLayer::PACKAGE_BAG: Tlv_runLocalFunc(0x10002, 0, 0, 0, 0, 0); break;
        case PackageLayer::PACKAGE_DEPOSIT: Tlv_runLocalFunc(0x1000C, 0, 0, 0, 0, 0); break;
        case PackageLayer::PACKAGE_FEED_PET: Tlv_runLocalFunc(0x1000A, 0, petA, petB, 0, 0); break;
        case PackageLayer::PACKAGE_USE_IN_PK: {
            BattleLayer* b = battle() ? battle() : start(support::BattleScript::scenario());
            if (!b) return nullptr;
            b->onClickUseProp();
            eng::headless::advance(0.5f);  // the panel's pop-in
            break;
        }
        default: running()->addChild(PackageLayer::create(type), 0);
        }
        eng::headless::step();
        return PackageLayer::getInstance();
    }
    static void merge(const std::vector<std::string>& cells) {
        const std::string body = grids(cells);
        velmora_msgParse(0x1402, body.data(), static_cast<long>(body.size()));
    }
    // Taps the middle of bag cell k (it must be on screen).
    static void tapCell(PackageLayer* p, long k) {
        eng::TableViewCell* cell = p->getBagTable()->cellAtIndex(k);
        ASSERT_NE(cell, nullptr) << "cell " << k << " is not shown";
        eng::headless::tap(cell->convertToWorldSpace(eng::Vec2(PackageLayer::kCellWidth / 2, PackageLayer::kCellHeight / 2)));
    }
    // Taps equipment slot i's button.
    static void tapSlot(PackageLayer* p, int i) {
        eng::Node* b = p->getChildByTag(PackageLayer::kMenuTag)->getChildByTag(PackageLayer::kSlotButtonTag + i);
        ASSERT_NE(b, nullptr) << "slot " << i << " has no button";
        eng::headless::tap(middleOf(b));
    }
    static PackageGridInfoLayer* popup() { return PackageGridInfoLayer::getInstance(); }
    // Taps the popup's button of that caption.
    static void press(const char* caption) {
        eng::Node* b = named(popup(), caption);
        ASSERT_NE(b, nullptr) << caption;
        eng::headless::tap(middleOf(b));
    }
    // The newest input window on the running scene, or null.
    Tlv_editbox* inputWindow() const {
        Tlv_editbox* found = nullptr;
        for (eng::Node* c : running()->getChildren())
            if (auto* e = dynamic_cast<Tlv_editbox*>(c)) found = e;
        return found;
    }
    // Types into the newest input window (in one run, or key by key for ASCII text) and
    // presses its OK (or Cancel).
    void answer(const std::string& text, bool ok = true, bool keyByKey = false) {
        Tlv_editbox* w = inputWindow();
        ASSERT_NE(w, nullptr) << "no input window";
        w->getTextField()->attachWithIME();
        if (keyByKey) {
            for (char ch : text) ime()->type(std::string(1, ch));
        } else if (!text.empty()) {
            ime()->type(text);
        }
        w->getTextField()->detachWithIME();
        eng::Node* b = named(w, ok ? "ok" : "cancel");
        ASSERT_NE(b, nullptr);
        eng::headless::tap(middleOf(b));
    }
    // Presses OK (or Cancel) on the message box on screen.
    static void confirm(bool ok = true) {
        eng::Node* b = named(Tlv_msgbox::curMsgbox, ok ? "ok" : "cancel");
        ASSERT_NE(b, nullptr) << "no message box";
        eng::headless::tap(middleOf(b));
    }
};

} // namespace itempanels
