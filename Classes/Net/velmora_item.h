#pragma once
// Families 5 (items and pets) and 12 (item storage). In use: the inventory grid update
// (0x1402) and the inventory's requests (use, feed a pet, sort, deposit) and the status
// display's pet button; the other senders have no caller, and no message code routes to
// the pet list and storage list decoders.
//
// Decoders fill a caller-provided record and return 0, or -1 at the first short read or
// failed allocation, with everything they allocated freed and every pointer null.
#include <cstddef>
#include <cstdint>

// One inventory cell, in the wire order of 0x1402 entries.
struct VelmoraPackageGridSt {
    int16_t gridId;  // bag cells 100-159; the equipment slots have ids of their own
    int16_t flags;   // bit 1: holds an item; bit 0: the item can be used
    int16_t usage;   // bit 3: usable in battle; bit 4: feeds a pet
    uint16_t picture;
    uint16_t infoLen;
    char* info;  // tracked
    int16_t count;
    VelmoraPackageGridSt* next;  // the inventory panel's list; not on the wire
};

// 0x1402.
struct Velmora_Protocal_5_1 {
    int16_t count;
    VelmoraPackageGridSt* grids;  // tracked, null when count is below 1
};

struct Velmora_PetItem {
    char* name;
    int8_t value;
};

// One pet of the pet list.
struct Velmora_PetInfo {
    int32_t id;
    char* text1;
    char* text2;
    char* text3;
    int32_t value1, value2;
    int8_t byte1;
    int32_t values[16];
    int8_t itemCount;
    Velmora_PetItem* items;  // null when itemCount is below 1
    int16_t shorts[12];
};

// The pet list.
struct Velmora_Protocal_5_10 {
    int8_t first;
    int8_t petCount;
    Velmora_PetInfo* pets;  // null when petCount is below 1
};

// The storage list; its cells keep infoLen 0.
struct Velmora_Protocal_12_18 {
    uint32_t first;
    int16_t count;
    VelmoraPackageGridSt* grids;
};

constexpr size_t kPackageGridWireSize = 12;
constexpr size_t kPetInfoWireSize = 106;
constexpr size_t kPetItemWireSize = 2;

int velmora_receive_5_1(const char* data, long len, Velmora_Protocal_5_1* record);
int velmora_receive_5_10(const char* data, long len, Velmora_Protocal_5_10* record);
int velmora_receive_12_18(const char* data, long len, Velmora_Protocal_12_18* record);

void velmora_freePackageGrid(VelmoraPackageGridSt& grid);
void velmora_clear_5_1(Velmora_Protocal_5_1* record);
void velmora_clear_5_10(Velmora_Protocal_5_10* record);
void velmora_clear_12_18(Velmora_Protocal_12_18* record);

// Senders; each returns what the frame builder returns (0 sent, -1 nothing sent).
int velmora_send_5_6(int32_t roleId, int32_t gridId);  // use an item
int velmora_send_5_7(int32_t a, int32_t b);
int velmora_send_5_10(int32_t roleId);  // the pet button: role id, 0
int velmora_send_5_11(int32_t a, int32_t b, int32_t c);
int velmora_send_5_13(int32_t a, int32_t b, int8_t c, int32_t d);
int velmora_send_5_14(int32_t a, int32_t b);
int velmora_send_5_19(int32_t a, int32_t b, int8_t textLen, const char* text);
int velmora_send_5_20(int32_t a, int32_t b);
int velmora_send_5_21(int32_t a);
int velmora_send_5_28(int32_t a);
int velmora_send_5_29(int32_t a);
// Feed a pet: sent as role id, first pet value, grid id, second pet value.
int velmora_send_5_30(int32_t roleId, int32_t petValue1, int32_t petValue2, int32_t gridId);
int velmora_send_5_32(int32_t a, int32_t b);
int velmora_send_5_33(int32_t a, int32_t b, int32_t c);
int velmora_send_5_34(int32_t roleId, int32_t first, int32_t last);  // sort the bag
// Deposit: the quantity as a text with a 16-bit length, without its terminator.
int velmora_send_12_17(int32_t roleId, int32_t gridId, const char* quantity);
int velmora_send_12_19(uint32_t a, uint32_t b, uint32_t c);
int velmora_send_12_21(uint32_t a, uint32_t b);
int velmora_send_12_22(uint32_t a, uint32_t b);
int velmora_send_12_24(int32_t a, int32_t b);
int velmora_send_12_26(int32_t a);
