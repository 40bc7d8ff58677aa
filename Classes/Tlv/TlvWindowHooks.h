#pragma once
// Where the windows of later kinds plug into the interpreter. Each field starts as a
// default that logs the item and does nothing; a window kind sets its own at start-up
// (for example `Tlv_windowHooks().showText = &Tlv_text::show;`). Values are the item's
// value after the bytes the interpreter read itself; the window copies what it keeps.
//
// Main thread only.
namespace eng { class Node; }
class Tlv_layer;

struct TlvWindowHooks {
    using ShowFn = void (*)(const char* value, int len);
    ShowFn showText;       // item 7, type 1: Tlv_text::show
    ShowFn showList;       // item 7, type 2: Tlv_list::show
    ShowFn showEditBox;    // item 9: Tlv_editbox::show
    ShowFn showMenu;       // item 17: Tlv_menu::show
    ShowFn showMsgboxBmp;  // item 23: Tlv_msgboxBmp::show
    ShowFn showLayer;      // item 24: Tlv_layer::show
    ShowFn showNpclist;    // item 39: Tlv_Npclist::show

    // Item 21: Tlv_runLocalFunc.
    void (*runLocalFunc)(long code, long a, long b, long c, long d, long e);
    // Item 40: GuideLayer::show. `text` is a tracked buffer of n bytes and two zeros,
    // owned by the callee from then on.
    void (*showGuide)(int nodeId, char* text, int n);

    // Item 3: true when `popup` is an input window; its typed text (may be empty) then
    // goes to text and len.
    bool (*editBoxText)(eng::Node* popup, const char** text, int* len);

    // The node-tree window behind a node, or null (used by findTlvLayerById).
    Tlv_layer* (*asTlvLayer)(eng::Node* node);
    // Items 25 and 35. layer is null exactly when winId is 1091 (the status display's
    // tree, which the callee looks up and may find missing).
    void (*updateData)(int winId, Tlv_layer* layer, const char* nodes, int len);
    void (*updateAttr)(int winId, Tlv_layer* layer, const char* nodes, int len);
    // Item 32: true when the node is an edit node; its text (may be empty) goes out.
    bool (*nodeEditText)(Tlv_layer* layer, int nodeId, const char** text, int* len);
    // Item 33: appends list items when the node is a list node.
    void (*addListItem)(Tlv_layer* layer, int nodeId, const char* value, int len);
    // Item 34: true when the node (or a list node's selected item) has user data.
    bool (*nodeUserData)(Tlv_layer* layer, int nodeId, const char** data, int* len);
    // Items 36 and 37.
    void (*deleteItem)(Tlv_layer* layer, const char* value, int len);
    void (*addItem)(Tlv_layer* layer, const char* value, int len);
};

TlvWindowHooks& Tlv_windowHooks();
// Every hook back to its default.
void Tlv_resetWindowHooks();
