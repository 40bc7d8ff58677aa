#pragma once
// One entry of the list, menu and NPC option windows: an id (kept and written back), a text
// and the script the entry runs. Text and script are tracked allocations the record owns.
#include <cstdint>
#include <memory>
#include <vector>

class TlvValueReader;

struct ItemEvent {
    ItemEvent() = default;
    ~ItemEvent();
    ItemEvent(const ItemEvent&) = delete;
    ItemEvent& operator=(const ItemEvent&) = delete;

    int32_t id = 0;
    int32_t textLen = 0;  // from the u16 wire count; the menu does not fill it
    char* text = nullptr;
    int32_t scriptLen = 0;
    char* script = nullptr;

    // The smallest entry on the wire: id, an empty text and an empty script.
    static constexpr int kMinWireSize = 10;
    // What the one count byte of a window value can say.
    static constexpr int kMaxCount = 255;
};

using ItemEventList = std::vector<std::unique_ptr<ItemEvent>>;

namespace ItemEvents {

// Reads `count` entries {i32 id, u16 n text, s32 n script} into out. An entry that does not
// fit ends the reading: the entries before it stay, it is dropped, false is returned.
bool read(TlvValueReader& r, int count, ItemEventList& out);
// A new entry owning text and script (tracked; either may be null).
std::unique_ptr<ItemEvent> make(int id, char* text, int textLen, char* script, int scriptLen);
// Their bytes on the wire; `storedTextLen` counts each text by its stored length, otherwise
// by its string length.
long wireSize(const ItemEventList& items, bool storedTextLen);
// Writes them at `at` (room for wireSize bytes); false when the codec refused one.
bool pack(char* at, long room, const ItemEventList& items, bool storedTextLen);

} // namespace ItemEvents
