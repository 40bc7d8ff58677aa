/*
 * Fills the interpreter's hook table with the real windows and keeps the one shared copy of it.
 * Hooks that open windows are plain function addresses, while those working on nodes are lambdas
 * that find the node or layer first and do nothing, or return false, when it is missing. Callers
 * may overwrite single fields through the returned reference, and the reset puts the whole table
 * back.
 */
#include "Tlv/TlvWindowHooks.h"

#include <string>

#include "Scene/GuideLayer.h"
#include "Tlv/Tlv_Npclist.h"
#include "Tlv/Tlv_editbox.h"
#include "Tlv/Tlv_list.h"
#include "Tlv/Tlv_menu.h"
#include "Tlv/Tlv_msgboxBmp.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "Tlv/Tlv_Node.h"
#include "Tlv/Tlv_layer.h"
#include "Tlv/Tlv_text.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

namespace {

// Items 25 and 35: a window's root, or the status display's tree for 1091.
Tlv_Node* treeOf(int winId, Tlv_layer* layer) {
    // A null layer selects the status display's tree, whatever the id is; the id serves the log
    // alone.
    Tlv_Node* root = layer ? layer->getRoot() : g_rootnode;
    if (!root) eng::log("tlv: window %d has no node tree", winId);
    return root;
}
Tlv_Node* nodeOf(Tlv_layer* layer, int nodeId) { return layer ? layer->findNodeById(nodeId) : nullptr; }

TlvWindowHooks defaults() {
    TlvWindowHooks h{};
    h.showText = &Tlv_text::show;
    h.showList = &Tlv_list::show;
    h.showEditBox = &Tlv_editbox::show;
    h.showMenu = &Tlv_menu::show;
    h.showMsgboxBmp = &Tlv_msgboxBmp::show;
    h.showLayer = &Tlv_layer::show;
    h.showNpclist = &Tlv_Npclist::show;
    h.runLocalFunc = &Tlv_runLocalFunc;
    // The cast names the signature wanted, which settles the choice if show has overloads.
    h.showGuide = static_cast<void (*)(int, char*, int)>(&GuideLayer::show);
    h.editBoxText = &Tlv_editbox::editBoxText;
    h.asTlvLayer = [](eng::Node* node) -> Tlv_layer* { return dynamic_cast<Tlv_layer*>(node); };
    h.updateData = [](int winId, Tlv_layer* layer, const char* nodes, int len) {
        if (Tlv_Node* root = treeOf(winId, layer)) root->updateData(nodes, len);
    };
    h.updateAttr = [](int winId, Tlv_layer* layer, const char* nodes, int len) {
        if (Tlv_Node* root = treeOf(winId, layer)) root->updateTlvAttrList(nodes, len);
    };
    h.nodeEditText = [](Tlv_layer* layer, int nodeId, const char** text, int* len) {
        Tlv_Node* node = nodeOf(layer, nodeId);
        if (!node || node->getType() != NODE_TYPE_EDIT) return false;
        // getText returns a temporary, so its bytes are parked here to outlive the return; the
        // next call overwrites them.
        static std::string held;  // read by the interpreter before the next call
        held = node->getText();
        *text = held.data();
        *len = static_cast<int>(held.size());
        return true;
    };
    h.addListItem = [](Tlv_layer* layer, int nodeId, const char* value, int len) {
        Tlv_Node* node = nodeOf(layer, nodeId);
        if (node && node->getType() == NODE_TYPE_LIST) node->addNewListItem(value, len);
    };
    h.nodeUserData = [](Tlv_layer* layer, int nodeId, const char** data, int* len) {
        Tlv_Node* node = nodeOf(layer, nodeId);
        if (!node) return false;
        int32_t n = 0;
        *data = node->getUserData(n);
        *len = n;
        // An empty run counts as no user data, unlike the edit text above, where an empty string
        // still returns true.
        return *data != nullptr && n > 0;
    };
    h.deleteItem = [](Tlv_layer* layer, const char* value, int len) {
        if (layer) layer->deleteItem(value, len);
    };
    h.addItem = [](Tlv_layer* layer, const char* value, int len) {
        if (layer) layer->addItem(value, len);
    };
    return h;
}

TlvWindowHooks g_hooks = defaults();

} // namespace

TlvWindowHooks& Tlv_windowHooks() { return g_hooks; }
void Tlv_resetWindowHooks() { g_hooks = defaults(); }
