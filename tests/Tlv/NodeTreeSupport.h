#pragma once
// Node items and a running scene for the node layout, list and window tests.
#include <initializer_list>
#include <string>

#include "TlvTestSupport.h"
#include "Tlv/Tlv_Node.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/TextureCache.h"
#include "support/WireBytes.h"

namespace nodetest {

using support::WireBytes;

inline std::string id(int v) { return WireBytes().u16(TAG_ID).i32(v); }
inline std::string size(int w, int h) { return WireBytes().u16(TAG_SIZE).i32(w).i32(h); }
inline std::string pos(int x, int y) { return WireBytes().u16(TAG_POSITION).i32(x).i32(y); }
inline std::string anchor(int x, int y) { return WireBytes().u16(TAG_ANCHOR).i32(x).i32(y); }
inline std::string zorder(int z) { return WireBytes().u16(TAG_ZORDER).u16(z); }
inline std::string bg(const std::string& name, int scale9 = 0) { return WireBytes().u16(TAG_BGIMG).u8(scale9).str32(name); }
inline std::string bgSel(const std::string& name, int scale9 = 0) {
    return WireBytes().u16(TAG_BGSELIMG).u8(scale9).str32(name);
}
inline std::string label(const std::string& m) { return WireBytes().u16(TAG_LABEL).str32(m); }
inline std::string script(const std::string& s) { return WireBytes().u16(TAG_TLV).str32(s); }
inline std::string onShow(const std::string& s) { return WireBytes().u16(TAG_ONSHOW_TLV).str32(s); }
inline std::string visible(int v) { return WireBytes().u16(TAG_VISIBLE).u8(v); }
inline std::string grid(int w, int h) { return WireBytes().u16(TAG_LIST_GRID).i32(w).i32(h); }
inline std::string tabSel(int i) { return WireBytes().u16(TAG_TAB_SELECTED_INDEX).i32(i); }
inline std::string percent(int p) { return WireBytes().u16(TAG_PROCESSVALUE).i32(p); }
inline std::string userData(const std::string& d) { return WireBytes().u16(TAG_USERDATA).str32(d); }
inline std::string items(int tag, std::initializer_list<std::string> list) {
    WireBytes w;
    w.u16(tag).i32(static_cast<int64_t>(list.size()));
    for (const auto& i : list) w.raw(i);
    return w;
}
inline std::string node(int type, const std::string& attrs) { return WireBytes::item(type, attrs); }
// A script that puts `mark` into the send buffer: what a run leaves behind.
inline std::string mark(const std::string& m) { return tlvtest::addData(m); }

// The tree of one item, laid out or not, kept alive for the test.
inline eng::RefPtr<Tlv_Node> build(const std::string& item) {
    Tlv_NodeInfo_T* info = Tlv_Node::getTlvNodeInfo(item.data(), static_cast<long>(item.size()));
    return eng::RefPtr<Tlv_Node>(info ? Tlv_Node::create(info) : nullptr);
}

// A running scene with the test pictures and fonts, an empty send buffer and default hooks.
class NodeTest : public tlvtest::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        eng::FileUtils::getInstance()->addSearchPath(VELMORA_FIXTURES "/gui/");
        auto* t = eng::TextureCache::getInstance();
        t->registerImage("gui/p120x40.png", 120, 40);
        t->registerImage("gui/p60x30.png", 60, 30);
        t->registerImage("gui/sel.png", 120, 40);
        t->registerImage("gui/bar_bg.png", 64, 16);
        t->registerImage("gui/bar_fill.png", 64, 16);
        t->registerImage("gui/zero.png", 0, 0);
    }
    // Lays a tree out on the scene at (0, 0).
    Tlv_Node* show(const std::string& item) {
        eng::RefPtr<Tlv_Node> n = build(item);
        if (!n) return nullptr;
        scene->addChild(n.get());
        n->layout();
        return n.get();
    }
    static std::string sent() { return tlvtest::sendBuffer(); }
};

} // namespace nodetest
