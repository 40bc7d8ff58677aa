#pragma once
// Families 7, 8, 9, 14, 17 and 18: messages of server features no screen uses yet. Nothing
// calls the senders and no message code routes to the decoders; they complete the protocol
// for the screen that will need one.
//
// Decoders fill a caller-provided record and return 0, or -1 at the first short read, a
// failed allocation or (0x18 family) a refused hall word; then everything they allocated is
// freed and every pointer is null.
#include <cstddef>
#include <cstdint>

#include "Net/velmora_item.h"

struct Velmora_Protocal_7_15 {
    int32_t a;
    char* text;
    int32_t b;
};

// One storage-like cell after a leading s32 that is not kept.
struct Velmora_Protocal_7_17 {
    VelmoraPackageGridSt grid;  // infoLen stays 0
};

struct Velmora_Protocal_14_11 {
    char* text1;
    char* text2;
    char* text3;
    int32_t a, b;
};

struct Velmora_Protocal_17_5_Entry {
    char* text1;
    char* text2;
    int32_t value;
};

struct Velmora_Protocal_17_5 {
    int8_t a, b, c;
    int32_t d;
    int8_t count;
    Velmora_Protocal_17_5_Entry* list;
    char* text;
};

struct Velmora_ValueLists {
    int8_t first;
    int8_t n;
    int32_t* values1;  // null when n is below 1
    int32_t* values2;
    int32_t last;
};

struct Velmora_Protocal_17_7 {
    int8_t first;
    int8_t count;
    Velmora_ValueLists* entries;
    int32_t last;
};

struct Velmora_FiveValues {
    int32_t v[5];
};

struct Velmora_Protocal_18_2 {
    int16_t a1, b1, count1;
    Velmora_FiveValues* list1;
    int16_t a2, b2, count2;
    Velmora_FiveValues* list2;
    int32_t a3, b3;
    int16_t count3;
    Velmora_FiveValues* list3;
};

// The largest frame the connection takes, length field included.
constexpr int kMaxFrameBytes = 512000;

// Senders; each returns what the frame builder returns (0 sent, -1 nothing sent).
int velmora_send_7_1(int32_t a, int32_t b);
// Two s32 and 15 bytes (15 zero bytes for null).
int velmora_send_7_10(int32_t a, int32_t b, const uint8_t* bytes);
int velmora_send_7_16(int32_t a, int32_t b, int32_t c, int32_t d);
int velmora_send_7_20(int32_t a, int32_t b, int32_t c);
int velmora_send_7_22(int32_t a, int32_t b, int32_t c);
int velmora_send_7_23(int32_t a, int32_t b);
int velmora_send_8_1(int32_t a);
int velmora_send_9_12(int32_t a, int32_t b);
// Two s32 and a count of values. Nothing is sent for a negative count, null values with a
// count above 0, or a frame larger than the connection takes.
int velmora_send_14_12(int32_t a, int32_t b, int32_t count, const int32_t* values);
int velmora_send_17_2(int32_t a, int32_t b);
int velmora_send_17_3(int32_t a, int32_t b, int32_t c, int32_t d);
int velmora_send_17_4(int32_t a, int32_t b);
int velmora_send_18_1(int32_t a, int32_t b, int32_t c, int32_t d);
int velmora_send_18_3(int32_t a, int32_t b, int32_t c);
int velmora_send_18_4(int32_t a, int32_t b, int32_t c);
int velmora_send_18_5(int32_t a, int32_t b, int32_t c);
int velmora_send_18_6(int32_t a);
int velmora_send_18_7(int32_t a);
int velmora_send_18_8(int32_t a, int32_t b);

int velmora_receive_7_15(const char* data, long len, Velmora_Protocal_7_15* record);
int velmora_receive_7_17(const char* data, long len, Velmora_Protocal_7_17* record);
int velmora_receive_14_11(const char* data, long len, Velmora_Protocal_14_11* record);
int velmora_receive_17_5(const char* data, long len, Velmora_Protocal_17_5* record);
int velmora_receive_17_7(const char* data, long len, Velmora_Protocal_17_7* record);
int velmora_receive_18_2(const char* data, long len, Velmora_Protocal_18_2* record);

void velmora_clear_7_15(Velmora_Protocal_7_15* record);
void velmora_clear_7_17(Velmora_Protocal_7_17* record);
void velmora_clear_14_11(Velmora_Protocal_14_11* record);
void velmora_clear_17_5(Velmora_Protocal_17_5* record);
void velmora_clear_17_7(Velmora_Protocal_17_7* record);
void velmora_clear_18_2(Velmora_Protocal_18_2* record);
