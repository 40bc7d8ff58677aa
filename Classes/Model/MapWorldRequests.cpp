/*
 * Holds one shared table of callable requests, filled with the network senders and a function that
 * opens the NPC list window. The table is made at first use, which also registers a hook that
 * restores the defaults at every engine reset, so replacements do not last beyond one.
 */
#include "Model/MapWorldRequests.h"

#include <cstring>

#include "Net/velmora_map.h"
#include "Net/velmora_npc.h"
#include "Net/velmora_roleinfo.h"
#include "Tlv/Tlv_list.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"

namespace {
// A tracked copy of the bytes (null for none), as the list window takes its scripts.
char* trackedCopy(const std::string& bytes) {
    // An empty script becomes null with a length of 0. The copy has no terminator, so its length
    // must travel with it.
    if (bytes.empty()) return nullptr;
    auto* p = static_cast<char*>(VELMORA_MALLOC(static_cast<int>(bytes.size())));
    if (p) std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

void openNpcList(const NpcChoice& choice) {
    auto* list = new Tlv_list;  // autoreleased by its base
    // The window gets copies, so it does not depend on choice after this call. Captions end at
    // their first zero byte, while scripts go with a byte count and may contain zeros.
    list->setTitle(getStringCopy(choice.title.c_str()));
    list->setOkCaption(getStringCopy(choice.okCaption.c_str()));
    list->setCancelCaption(getStringCopy(choice.cancelCaption.c_str()));
    list->setWidth(choice.width);
    list->setHeight(choice.height);
    list->setOkScript(trackedCopy(choice.okScript), static_cast<int>(choice.okScript.size()));
    list->setCancelScript(trackedCopy(choice.cancelScript), static_cast<int>(choice.cancelScript.size()));
    for (const NpcChoice::Entry& e : choice.entries)
        list->addItem(e.id, getStringCopy(e.text.c_str()), trackedCopy(e.script), static_cast<int>(e.script.size()));
    list->run();
}

MapWorldRequests defaults() {
    MapWorldRequests r;
    r.position = velmora_send_2_1;
    r.stepReport = velmora_send_2_9;
    r.talkToNpc = velmora_send_4_1;
    r.roleInfo = velmora_send_6_1;
    r.chooseNpc = openNpcList;
    return r;
}

MapWorldRequests& instance() {
    static MapWorldRequests r = [] {
        // Registered inside the initialiser so that it happens once, however often the table is
        // reset.
        eng::Director::addResetHook([] { resetMapWorldRequests(); });
        return defaults();
    }();
    return r;
}
} // namespace

MapWorldRequests& mapWorldRequests() { return instance(); }

// Assigns into the existing table, so references obtained from mapWorldRequests stay valid and see
// the defaults.
void resetMapWorldRequests() { instance() = defaults(); }
