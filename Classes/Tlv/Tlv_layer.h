#pragma once
// The node-tree window: one server-described tree centred over a dimmed screen, opened by
// script item 24 and changed afterwards in place by node id (items 25, 33 to 37). Its tag
// is the root's id, or a client popup id when the root has none. It swallows every touch
// and is never closed by a touch: script item 1 or the closing of all server windows
// closes it.
#include "Common/CommonModalLayer.h"
#include "Tlv/Tlv_common.h"

class Tlv_Node;

class Tlv_layer : public Tlv_common, public CommonModalLayer {
public:
    static constexpr uint8_t kDimAlpha = 128;

    // Opens a window from one node item; nothing without a running scene, and nothing (no
    // popup id taken) when the item's header or root cannot be read.
    static void show(const char* value, int len);
    // Builds the content and puts the window on the running scene; false when nothing
    // could be built.
    bool layout(const char* value, int len);
    Tlv_Node* findNodeById(int id);
    Tlv_Node* getRoot() const { return root; }

    // Item 36: i32 count, then count i32 node ids.
    void deleteItem(const char* value, int len);
    // Item 37: i32 father id, i32 count, then count node items added under the father.
    void addItem(const char* value, int len);

    // A window is opened only from script item 24: it has no item of its own.
    char* getTlvData() override { return nullptr; }
    int getTlvDatalen() override { return 0; }

private:
    Tlv_layer() = default;
    Tlv_Node* root = nullptr;  // a child of the window; the node tree holds it
};
