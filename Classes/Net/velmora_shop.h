#pragma once
// The shop: its tabs and the page of the current tab (the shop store, which the shop panel
// reads), the shop messages, and the messages of player-run shop lists. Main thread only.
#include <cstdint>

// One tab, read with ">ihp"; the name is tracked.
struct VelmoraShopTabSt {
    int32_t id;  // given to the tab's button and sent back for the tab's items
    int16_t nameLen;
    char* name;
};

struct VelmoraShopListSt {
    int32_t version;  // sent back with every tab request
    int32_t count;    // one unsigned byte on the wire
    VelmoraShopTabSt* tabs;  // null when count is 0
};

// One item of a page, read with ">iiHihphp"; the texts are tracked.
struct VelmoraShopItemSt {
    int32_t id;
    int32_t equipLevel;
    uint16_t bmpId;  // the picture "%d.png"
    int32_t price;
    int16_t namelen;
    char* name;
    int16_t infoLen;
    char* info;  // rich-text markup shown when the item is touched
};

struct VelmoraShopDataSt {
    int8_t shopType;  // picks the buy message (velmora_send_buy)
    int32_t version;  // sent with every purchase
    int8_t useInputBox;
    char* title;
    int32_t money;
    int32_t objType;  // sent with every purchase
    int8_t propNum;
    VelmoraShopItemSt* items;  // null when propNum is below 1
};

// The shop store. Everything in it belongs to the store; the panel only reads it. A decode
// that fails leaves the record it was replacing empty.
extern VelmoraShopListSt velmora_shopList;
extern VelmoraShopDataSt velmora_shopData;

void velmora_store_init();
void freeShopList();
void freeShopData();

// 0x1C44: opens the shop.
int velmora_send_13_35(int32_t roleId);
// 0x1C07: the items of a tab, with the tab list's version and the main role's id; nothing
// is sent without a main role.
int velmora_send_13_4(int32_t tabId);
// The purchases, each with the buy fields in wire order.
int velmora_send_13_5(uint32_t version, uint32_t roleId, uint32_t count, uint32_t objType, uint32_t itemId,
                      uint32_t equipLevel);  // 0x1C09, shop type 1
int velmora_send_13_10(uint32_t version, uint32_t roleId, uint32_t count, uint32_t objType, uint32_t itemId,
                       uint32_t equipLevel);  // 0x1C13, other shop types
int velmora_send_13_17(uint32_t version, uint32_t roleId, uint32_t count, uint32_t objType, uint32_t itemId,
                       uint32_t equipLevel);  // 0x1C21, shop type 2
int velmora_send_13_19(uint32_t version, uint32_t roleId, uint32_t count, uint32_t objType, uint32_t itemId,
                       uint32_t equipLevel);  // 0x1C25, shop type 3
// The shop panel's purchase of one item of the current page: the buy message of the page's
// shop type, with the page's version and object type, the role id and a count of 1.
int velmora_send_buy(const VelmoraShopItemSt& item, int32_t roleId);

int velmora_receive_13_3(const char* data, long len);
int velmora_receive_13_35(const char* data, long len);
int velmora_receive_13_4(const char* data, long len);
int velmora_receive_13_5(const char* data, long len);

// ---- player-run shop lists (no caller in the client) ----------------------------------------

int velmora_send_19_1(int32_t a, int32_t b, int32_t c);
int velmora_send_19_2(int32_t a, int32_t b, int32_t c);
int velmora_send_19_3(int32_t a, int32_t b, int32_t c);
int velmora_send_19_6(int32_t a, int32_t b, int32_t c);
int velmora_send_19_7(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, uint32_t f, int32_t g);
int velmora_send_19_8(int32_t a, int32_t b, int32_t c, int32_t d);
int velmora_send_19_10(int32_t a, int32_t b, int32_t c);
int velmora_send_19_11(int32_t a, int32_t b, int32_t c);
int velmora_send_19_12(int32_t a, int32_t b, int32_t c);
int velmora_send_19_13(int32_t a, int32_t b);
int velmora_send_19_15(int32_t a, int32_t b, int32_t c, int32_t d);
int velmora_send_19_18(int32_t a, int32_t b, int32_t c);
int velmora_send_19_19(int32_t a, int32_t b);
int velmora_send_19_22(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
int velmora_send_19_23(int32_t a, int32_t b, int32_t c);
int velmora_send_19_24(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);

// A shop of a page of shops, read with ">ibpbpbhp".
struct Velmora_ShopEntry {
    int32_t id;
    char* shopName;
    char* shopStar;
    int8_t shopPageNum;
    char* intro;
};

// A page of shops.
struct Velmora_Protocal_19_1 {
    char* shopType;
    int32_t shopTypeValue;
    int32_t totalPageNum;
    int32_t curPage;
    int8_t showShopNum;
    Velmora_ShopEntry* shops;  // null when showShopNum is below 1
};

// One of a shop's goods, read with ">iHhph".
struct Velmora_ShopGoods {
    int32_t value1;
    uint16_t value2;
    char* text;
    int16_t value3;
};

struct Velmora_Protocal_19_2 {
    int32_t value1;
    int32_t value2;
    int32_t value3;
    char* text1;
    char* text2;
    int32_t value4;
    int32_t value5;
    int8_t value6;
    int8_t value7;
    char* text3;
    int16_t value8;
    int16_t count;
    Velmora_ShopGoods* goods;  // null when count is below 1
};

struct Velmora_Protocal_19_6 {
    int32_t value1;
    int32_t value2;
    int32_t value3;
    int32_t value4;
    char* text;
    int8_t value5;
    int16_t value6;
    int16_t count;
    Velmora_ShopGoods* goods;  // null when count is below 1
};

// Into a record the caller provides; 0, or -1 (hall word refused, short data, no memory)
// with the record emptied. The clear functions free what a record holds and zero it.
int velmora_receive_19_1(const char* data, long len, Velmora_Protocal_19_1* record);
int velmora_receive_19_2(const char* data, long len, Velmora_Protocal_19_2* record);
int velmora_receive_19_6(const char* data, long len, Velmora_Protocal_19_6* record);
void velmora_clear_19_1(Velmora_Protocal_19_1* record);
void velmora_clear_19_2(Velmora_Protocal_19_2* record);
void velmora_clear_19_6(Velmora_Protocal_19_6* record);
