#include "Tlv/TlvWindowHooks.h"

#include "Tlv/Tlv_editbox.h"
#include "Tlv/Tlv_list.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "Tlv/Tlv_text.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

namespace {

void noWindow(const char* kind, int len) { eng::log("tlv: no %s window in this client, %d bytes dropped", kind, len); }

TlvWindowHooks defaults() {
    TlvWindowHooks h{};
    h.showText = &Tlv_text::show;
    h.showList = &Tlv_list::show;
    h.showEditBox = &Tlv_editbox::show;
    h.showMenu = [](const char*, int len) { noWindow("menu", len); };
    h.showMsgboxBmp = [](const char*, int len) { noWindow("dialogue strip", len); };
    h.showLayer = [](const char*, int len) { noWindow("node-tree", len); };
    h.showNpclist = [](const char*, int len) { noWindow("NPC option", len); };
    h.runLocalFunc = &Tlv_runLocalFunc;
    h.showGuide = [](int nodeId, char* text, int n) {
        eng::log("tlv: no guide overlay, node %d, %d bytes dropped", nodeId, n);
        VELMORA_FREE(text);
    };
    h.editBoxText = &Tlv_editbox::editBoxText;
    h.asTlvLayer = [](eng::Node*) -> Tlv_layer* { return nullptr; };
    h.updateData = [](int winId, Tlv_layer*, const char*, int len) { noWindow("node-tree", len); };
    h.updateAttr = [](int winId, Tlv_layer*, const char*, int len) { noWindow("node-tree", len); };
    h.nodeEditText = [](Tlv_layer*, int, const char**, int*) { return false; };
    h.addListItem = [](Tlv_layer*, int, const char*, int len) { noWindow("node-tree", len); };
    h.nodeUserData = [](Tlv_layer*, int, const char**, int*) { return false; };
    h.deleteItem = [](Tlv_layer*, const char*, int len) { noWindow("node-tree", len); };
    h.addItem = [](Tlv_layer*, const char*, int len) { noWindow("node-tree", len); };
    return h;
}

TlvWindowHooks g_hooks = defaults();

} // namespace

TlvWindowHooks& Tlv_windowHooks() { return g_hooks; }
void Tlv_resetWindowHooks() { g_hooks = defaults(); }
