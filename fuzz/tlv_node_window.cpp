// Node-tree changes by id (items 24, 25, 33, 35, 36, 37) with arbitrary node data, on an
// open window and on the status display's tree, with a frame and a tap between them. No read
// past an item, no crash, no use of a freed node, and nothing left behind.
//
// Input: records of {op, x, y, u16 length, length bytes}; op picks the item and its window,
// (x, y) the tap after it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_Node.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "eng/TextureCache.h"

namespace {

std::string be32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}
std::string be16(int v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string item(int tag, const std::string& value) {
    return be16(tag) + be32(static_cast<int32_t>(value.size())) + value;
}
std::string node(int type, const std::string& attrs) { return be16(type) + be32(static_cast<int32_t>(attrs.size())) + attrs; }
std::string attr32(int tag, int32_t v) { return be16(tag) + be32(v); }
std::string attr2x32(int tag, int32_t a, int32_t b) { return be16(tag) + be32(a) + be32(b); }
std::string children(int tag, std::initializer_list<std::string> items) {
    std::string s = be16(tag) + be32(static_cast<int32_t>(items.size()));
    for (const auto& i : items) s += i;
    return s;
}
std::string script(const std::string& s) { return be16(TAG_TLV) + be32(static_cast<int32_t>(s.size())) + s; }

// A window (id 1000) with a list, a tab of button heads and a bar; ids 10.., 20.., 30...
std::string windowTree() {
    std::string button = be16(TAG_BGIMG) + std::string(1, '\0') + be32(12) + "gui/b60.png";
    return node(1, attr32(TAG_ID, 1000) + attr2x32(TAG_SIZE, 400, 300) + children(TAG_CHILDREN, {
        node(3, attr32(TAG_ID, 10) + attr2x32(TAG_SIZE, 300, 120) + attr2x32(TAG_LIST_GRID, 100, 40) +
                    children(TAG_LIST_ITEMS, {node(1, attr32(TAG_ID, 11) + script(item(36, be32(1000) + be32(1) + be32(12)))),
                                              node(1, attr32(TAG_ID, 12)), node(1, attr32(TAG_ID, 13))})),
        node(7, attr32(TAG_ID, 20) + children(TAG_TAB_HEADS, {node(2, attr32(TAG_ID, 21) + button),
                                                              node(2, attr32(TAG_ID, 22) + button + script(item(36, be32(1000) + be32(1) + be32(20))))}) +
                    children(TAG_TAB_PAGES, {node(1, attr32(TAG_ID, 31)), node(1, attr32(TAG_ID, 32))})),
        node(8, attr32(TAG_ID, 40) + attr2x32(TAG_SIZE, 100, 10) + attr32(TAG_PROCESSVALUE, 30)),
    }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    eng::FileUtils::getInstance()->setSearchPaths({VELMORA_FIXTURES "/tlv/", VELMORA_FIXTURES "/gui/"});
    eng::TextureCache::getInstance()->registerImage("gui/b60.png", 60, 30);
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    init_svrctrl();
    const std::string tree = windowTree();
    start_svrctrl(item(24, tree).data(), static_cast<long>(item(24, tree).size()));
    {
        Tlv_NodeInfo_T* info = Tlv_Node::getTlvNodeInfo(tree.data(), static_cast<long>(tree.size()));
        velmora_setRootNode(Tlv_Node::create(info));
        if (g_rootnode) g_rootnode->layout();
    }
    static const int kTags[] = {24, 25, 33, 35, 36, 37};
    size_t at = 0;
    while (at + 5 <= size) {
        const uint8_t op = data[at];
        const float x = static_cast<float>(data[at + 1]) * 4, y = static_cast<float>(data[at + 2]) * 2;
        size_t n = (static_cast<size_t>(data[at + 3]) << 8) | data[at + 4];
        at += 5;
        if (n > size - at) n = size - at;
        const std::string payload(reinterpret_cast<const char*>(data + at), n);
        at += n;
        const int tag = kTags[op % 6];
        // Items 25 and 35 go to the status tree every other time.
        const int32_t winId = (tag == 25 || tag == 35) && (op & 0x80) ? kTlvStatusRootId : (op & 0x40 ? 0 : 1000);
        const std::string value = tag == 24 ? payload : be32(winId) + payload;
        const std::string s = item(tag, value);
        start_svrctrl(s.data(), static_cast<long>(s.size()));
        eng::headless::step();
        eng::headless::tap(eng::Vec2(x, y));
    }
    eng::headless::step();
    velmora_setRootNode(nullptr);
    init_svrctrl();
    fuzzsupport::endInput();
    return 0;
}
