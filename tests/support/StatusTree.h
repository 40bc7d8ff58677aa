#pragma once
// A small status-display tree as message 0x1059 carries it (window 1091): a top button
// (id 1400) and the row of function buttons 1500 to 1505 plus 1550 along the bottom right,
// each a 60 x 40 button of "gui/btn_item.png".
#include <string>

#include "Tlv/Tlv_Node.h"
#include "eng/Ref.h"
#include "support/WireBytes.h"

namespace support {

constexpr int kStatusTopButtonId = 1400;
constexpr int kStatusRowIds[] = {1500, 1501, 1502, 1503, 1504, 1505, 1550};

inline std::string statusButton(int id, int x, int y) {
    WireBytes a;
    a.u16(TAG_ID).i32(id).u16(TAG_SIZE).i32(60).i32(40).u16(TAG_POSITION).i32(x).i32(y);
    a.u16(TAG_BGIMG).u8(0).str32("gui/btn_item.png").u16(TAG_VISIBLE).u8(1);
    return WireBytes::item(NODE_TYPE_BUTTON, a.str());
}

// The tree's item bytes.
inline std::string statusTreeItem() {
    std::string children;
    int count = 0;
    children += statusButton(kStatusTopButtonId, 400, 500);
    ++count;
    int x = 860;
    for (int id : kStatusRowIds) {
        children += statusButton(id, x, 60);
        x -= 70;
        ++count;
    }
    WireBytes a;
    // No size of its own: the root only places its buttons.
    a.u16(TAG_ID).i32(1091).u16(TAG_VISIBLE).u8(1);
    a.u16(TAG_CHILDREN).i32(count).raw(children);
    return WireBytes::item(NODE_TYPE_PLAIN_PANEL, a.str());
}

// Makes the tree the status display's root (g_rootnode), as the 0x1059 handler does.
inline void installStatusTree() {
    std::string item = statusTreeItem();
    Tlv_NodeInfo_T* info = Tlv_Node::getTlvNodeInfo(item.data(), static_cast<long>(item.size()));
    Tlv_Node* root = info ? Tlv_Node::create(info) : nullptr;
    velmora_setRootNode(root);
}

} // namespace support
