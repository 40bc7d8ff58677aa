/*
 * Keeps the shop's tab list and current page in two globals and moves them through a request
 * chain. A tab list (13-35) replaces velmora_shopList and asks for a page; the page (13-4)
 * replaces velmora_shopData and shows or reloads StoreLayer; velmora_send_buy then takes version
 * and type from that page, and a 13-5 answer updates its money. Both globals own their texts and
 * arrays, which freeShopList and freeShopData release. The 19-1, 19-2 and 19-6 decoders are
 * separate from this: they fill records of the caller and leave the globals alone.
 */
#include "Net/velmora_shop.h"

#include <cstring>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Scene/StoreLayer.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Scene.h"

VelmoraShopListSt velmora_shopList;
VelmoraShopDataSt velmora_shopData;

namespace {
// Each size is the least one element can take, with its texts empty. For an item that is 4 + 4 + 2
// + 4 + 2 + 2 = 18.
constexpr size_t kTabWireSize = 6;    // ">ihp" with an empty name
constexpr size_t kItemWireSize = 18;  // ">iiHihphp" with empty texts
// An s32, two 8-bit text lengths, an 8-bit number and a 16-bit text length: 4 + 1 + 1 + 1 + 2.
constexpr size_t kShopEntryWireSize = 9;
// An s32, a 16-bit number, a 16-bit text length and another 16-bit number: 4 + 2 + 2 + 2.
constexpr size_t kGoodsWireSize = 10;

// The static local is initialised once, so the hook is registered on the first call only and later
// calls cost nothing. The decoders that fill the globals call this as well as velmora_store_init,
// so the hook is in place before anything is stored, whichever runs first.
void emptyOnEngineReset() {
    static const bool hooked = (eng::Director::addResetHook([] {
        freeShopList();
        freeShopData();
    }), true);
    (void)hooked;
}

bool readTab(VelmoraReader& in, VelmoraShopTabSt& t) { return in.read<">ihp">(&t.id, &t.nameLen, &t.name); }
void freeTab(VelmoraShopTabSt& t) { VELMORA_FREE(t.name); }

// Keeps both text lengths in the item, unlike readShopEntry. The log line comes after the read has
// succeeded because it prints the name.
bool readItem(VelmoraReader& in, VelmoraShopItemSt& it) {
    if (!in.read<">iiHihphp">(&it.id, &it.equipLevel, &it.bmpId, &it.price, &it.namelen, &it.name, &it.infoLen,
                 &it.info))
        return false;
    eng::log("id=%ld, equipLevel=%ld, bmpId=%d, price=%ld, namelen=%d, name=%s", static_cast<long>(it.id),
             static_cast<long>(it.equipLevel), it.bmpId, static_cast<long>(it.price), it.namelen, it.name);
    return true;
}
void freeItem(VelmoraShopItemSt& it) {
    VELMORA_FREE(it.name);
    VELMORA_FREE(it.info);
}

// One local serves both 8-bit lengths in turn; no text length reaches the entry.
bool readShopEntry(VelmoraReader& in, Velmora_ShopEntry& e) {
    int8_t len8 = 0;
    int16_t len16 = 0;
    if (!in.read<">ibpbpbhp">(&e.id, &len8, &e.shopName, &len8, &e.shopStar, &e.shopPageNum, &len16, &e.intro))
        return false;
    eng::log("id=%ld, shopName=%s, shopStar=%s, shopPageNum=%d, intro=%s", static_cast<long>(e.id), e.shopName,
             e.shopStar, e.shopPageNum, e.intro);
    return true;
}
void freeShopEntry(Velmora_ShopEntry& e) {
    VELMORA_FREE(e.shopName);
    VELMORA_FREE(e.shopStar);
    VELMORA_FREE(e.intro);
}

bool readGoods(VelmoraReader& in, Velmora_ShopGoods& g) {
    int16_t len16 = 0;
    return in.read<">iHhph">(&g.value1, &g.value2, &len16, &g.text, &g.value3);
}
void freeGoods(Velmora_ShopGoods& g) { VELMORA_FREE(g.text); }

// Takes the pointer by reference so that the caller's field becomes null along with the free. A
// null array is accepted with any count.
void freeGoodsArray(int count, Velmora_ShopGoods*& goods) {
    for (int i = 0; goods && i < count; ++i) freeGoods(goods[i]);
    VELMORA_FREE(goods);
    goods = nullptr;
}

// The page, new or emptied, on the panel: an open one reloads, else one is opened.
void showPage() {
    // An open panel is reused, so repeated pages do not stack several panels on the scene.
    if (StoreLayer* open = StoreLayer::getInstance()) {
        open->updateData();
        return;
    }
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    // The page stays in velmora_shopData and velmora_receive_13_4 still returns 0; only the
    // display is skipped.
    if (!scene) {
        eng::log("velmora_receive_13_4: no running scene for the shop panel");
        return;
    }
    scene->addChild(StoreLayer::create(), 0);
}
} // namespace

// Zeroes the globals without freeing them, so it belongs before the first list or page is stored.
// To drop stored data use freeShopList and freeShopData.
void velmora_store_init() {
    emptyOnEngineReset();
    std::memset(&velmora_shopList, 0, sizeof velmora_shopList);
    std::memset(&velmora_shopData, 0, sizeof velmora_shopData);
}

// Tab names go first, while the array and count are still there. The final memset also sets the
// version to 0, which is what velmora_send_13_4 sends until a new list is stored.
void freeShopList() {
    for (int i = 0; velmora_shopList.tabs && i < velmora_shopList.count; ++i) freeTab(velmora_shopList.tabs[i]);
    VELMORA_FREE(velmora_shopList.tabs);
    std::memset(&velmora_shopList, 0, sizeof velmora_shopList);
}

// Any pointer into the items or the title is dead after this call, so an open StoreLayer has to be
// updated before it uses the page again.
void freeShopData() {
    for (int i = 0; velmora_shopData.items && i < velmora_shopData.propNum; ++i) freeItem(velmora_shopData.items[i]);
    VELMORA_FREE(velmora_shopData.items);
    VELMORA_FREE(velmora_shopData.title);
    std::memset(&velmora_shopData, 0, sizeof velmora_shopData);
}

// The item must come from the page now in velmora_shopData, because version and objType are taken
// from there and not from the item. The quantity is fixed at 1. Item 300 of level 20, bought by
// role 7 on a page with shopType 2, version 5 and objType 1, becomes velmora_send_13_17(5, 7, 1,
// 1, 300, 20).
int velmora_send_buy(const VelmoraShopItemSt& item, int32_t roleId) {
    const VelmoraShopDataSt& page = velmora_shopData;
    auto version = static_cast<uint32_t>(page.version);
    auto objType = static_cast<uint32_t>(page.objType);
    auto id = static_cast<uint32_t>(item.id);
    auto level = static_cast<uint32_t>(item.equipLevel);
    auto role = static_cast<uint32_t>(roleId);
    // The page's type selects the message; the argument order is the same in all four. Any type
    // but 1, 2 or 3 takes the default, including the 0 of an emptied page.
    switch (page.shopType) {
    case 1: return velmora_send_13_5(version, role, 1, objType, id, level);
    case 2: return velmora_send_13_17(version, role, 1, objType, id, level);
    case 3: return velmora_send_13_19(version, role, 1, objType, id, level);
    default: return velmora_send_13_10(version, role, 1, objType, id, level);
    }
}

// ---- decoders -----------------------------------------------------------------------------

int velmora_receive_13_3(const char* data, long len) {
    // Only the hall word is looked at; the rest of the body is neither read nor checked.
    VelmoraReader in = VELMORA_READER(data, len);
    return velmora_readHallWord(in, "velmora_receive_13_3") ? 0 : -1;
}

int velmora_receive_13_35(const char* data, long len) {
    emptyOnEngineReset();
    // The old list goes before the new body is examined, so after a refusal the shop has no tabs
    // and version 0 instead of outdated ones.
    freeShopList();
    VelmoraReader in = VELMORA_READER(data, len);
    if (!velmora_readHallWord(in, "velmora_receive_13_35")) return -1;
    uint8_t count = 0;
    // The list is built in a local and copied to the global only when complete, so no other code
    // sees half a list.
    VelmoraShopListSt list{};
    if (!in.read<">iB">(&list.version, &count)) {
        eng::log("velmora_receive_13_35: body of %ld bytes refused", len);
        return -1;
    }
    // The count is an unsigned byte on the wire, hence 0 to 255 and never negative.
    list.count = count;
    eng::log("version=%ld, count=%d", static_cast<long>(list.version), list.count);
    if (!in.list(list.count, kTabWireSize, list.tabs, readTab, freeTab, VelmoraReader::Negative::empty)) {
        eng::log("velmora_receive_13_35: %d tabs in %ld bytes refused", list.count, len);
        return -1;
    }
    for (int i = 0; i < list.count; ++i)
        eng::log("tab id=%ld, nameLen=%d, name=%s", static_cast<long>(list.tabs[i].id), list.tabs[i].nameLen,
                 list.tabs[i].name);
    // The struct copy hands the tab array to the global, which is why the local one is not freed.
    velmora_shopList = list;
    // The list has to be stored before this call, since velmora_send_13_4 takes the version from
    // velmora_shopList. The tab asked for is 2 whatever ids the list holds, and a request that
    // cannot be sent does not fail the decode.
    if (velmora_shopList.count >= 1) velmora_send_13_4(2);
    return 0;
}

int velmora_receive_13_4(const char* data, long len) {
    emptyOnEngineReset();
    // From here until the end an open panel may still refer to freed items. Both the failure path
    // and showPage therefore finish by updating an open panel; a new early return would have to do
    // the same.
    freeShopData();
    VelmoraReader in = VELMORA_READER(data, len);
    VelmoraShopDataSt page{};
    int8_t titleLen = 0;
    // The title's length is 8 bits wide and stays in a local. The item count is the last field
    // before the items.
    bool ok = velmora_readHallWord(in, "velmora_receive_13_4") &&
              in.read<">bibbpiib">(&page.shopType, &page.version, &page.useInputBox, &titleLen, &page.title,
                      &page.money, &page.objType, &page.propNum);
    if (ok) {
        eng::log("shopType=%d, version=%ld, useInputBox=%d, title=%s, money=%ld, objType=%ld, propNum=%d",
                 page.shopType, static_cast<long>(page.version), page.useInputBox, page.title,
                 static_cast<long>(page.money), static_cast<long>(page.objType), page.propNum);
        // A negative count is no items, as for any count below 1.
        ok = in.list(page.propNum < 1 ? 0 : page.propNum, kItemWireSize, page.items, readItem, freeItem, VelmoraReader::Negative::empty);
    }
    if (!ok) {
        eng::log("velmora_receive_13_4: body of %ld bytes refused", len);
        // The title is read ahead of the items, so it may already be allocated when a later part
        // fails. The local page never reached the global, so nothing else would free it.
        VELMORA_FREE(page.title);
        // The panel may be showing the page that was just freed.
        if (StoreLayer* open = StoreLayer::getInstance()) open->updateData();
        return -1;
    }
    // The raw count was kept for the log line above. It is set to 0 before the page is stored: a
    // received -1 is read as an empty list and stored as 0, with the shop still opening.
    if (page.propNum < 1) page.propNum = 0;
    velmora_shopData = page;
    showPage();
    return 0;
}

// This body starts directly with the text's 16-bit length; no hall word is read in front of it.
int velmora_receive_13_5(const char* data, long len) {
    VelmoraReader in = VELMORA_READER(data, len);
    int16_t textLen = 0;
    char* text = nullptr;
    int32_t money = 0;
    if (!in.read<">hpi">(&textLen, &text, &money)) {
        eng::log("velmora_receive_13_5: body of %ld bytes refused", len);
        // The text may have been read even though the money behind it is missing. It starts out
        // null, so this also holds when nothing was read.
        VELMORA_FREE(text);
        return -1;
    }
    // Only the money of the stored page changes; its items and version stay, so the next purchase
    // uses the same page.
    velmora_shopData.money = money;
    Tlv_waitMsgbox::closeWaitMsgBox();
    Tlv_msgbox::show(text);
    VELMORA_FREE(text);
    return 0;
}

// Shops are freed while showShopNum is still valid; the memset then resets pointers and numbers
// together, so a second call finds an empty record. The next two clear functions work the same
// way.
void velmora_clear_19_1(Velmora_Protocal_19_1* r) {
    if (!r) return;
    for (int i = 0; r->shops && i < r->showShopNum; ++i) freeShopEntry(r->shops[i]);
    VELMORA_FREE(r->shops);
    VELMORA_FREE(r->shopType);
    std::memset(r, 0, sizeof *r);
}

void velmora_clear_19_2(Velmora_Protocal_19_2* r) {
    if (!r) return;
    freeGoodsArray(r->count, r->goods);
    VELMORA_FREE(r->text1);
    VELMORA_FREE(r->text2);
    VELMORA_FREE(r->text3);
    std::memset(r, 0, sizeof *r);
}

void velmora_clear_19_6(Velmora_Protocal_19_6* r) {
    if (!r) return;
    freeGoodsArray(r->count, r->goods);
    VELMORA_FREE(r->text);
    std::memset(r, 0, sizeof *r);
}

int velmora_receive_19_1(const char* data, long len, Velmora_Protocal_19_1* r) {
    if (!r) return -1;
    // Overwrites old pointers without freeing them, so a record used before has to go through its
    // velmora_clear function first. The zeros also let that function run after a decode that
    // stopped at any field.
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    int8_t len8 = 0;
    bool ok = velmora_readHallWord(in, "velmora_receive_19_1") &&
              in.read<">bpiiib">(&len8, &r->shopType, &r->shopTypeValue, &r->totalPageNum, &r->curPage,
                      &r->showShopNum);
    if (ok) {
        eng::log("shopType=%s, shopTypeValue=%ld, totalPageNum=%ld, curPage=%ld, showShopNum=%d", r->shopType,
                 static_cast<long>(r->shopTypeValue), static_cast<long>(r->totalPageNum),
                 static_cast<long>(r->curPage), r->showShopNum);
        // Set to 0 in the record itself and not just for the read, so that the caller's loops see
        // 0 as well. With the hall word, a body without shops is at least 2 + 14 = 16 bytes, and
        // each shop adds 9 or more.
        if (r->showShopNum < 1) r->showShopNum = 0;
        ok = in.list(r->showShopNum, kShopEntryWireSize, r->shops, readShopEntry, freeShopEntry, VelmoraReader::Negative::empty);
    }
    if (ok) return 0;
    velmora_clear_19_1(r);
    return -1;
}

int velmora_receive_19_2(const char* data, long len, Velmora_Protocal_19_2* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    int8_t len8 = 0;
    // Of the three b in a row the first two are values and the third is the length of text3. With
    // empty texts and no goods the body is 2 + 29 = 31 bytes.
    bool ok = velmora_readHallWord(in, "velmora_receive_19_2") &&
              in.read<">iiibpbpiibbbphh">(&r->value1, &r->value2, &r->value3, &len8, &r->text1, &len8, &r->text2,
                      &r->value4, &r->value5, &r->value6, &r->value7, &len8, &r->text3, &r->value8, &r->count);
    if (ok) {
        if (r->count < 1) r->count = 0;
        ok = in.list(r->count, kGoodsWireSize, r->goods, readGoods, freeGoods, VelmoraReader::Negative::empty);
    }
    if (ok) return 0;
    // Clears the whole record, so after -1 the numbers are zero too, not only the pointers.
    velmora_clear_19_2(r);
    return -1;
}

int velmora_receive_19_6(const char* data, long len, Velmora_Protocal_19_6* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    int16_t len16 = 0;
    // The text here has a 16-bit length, unlike those of 19-2, while the goods have the same
    // layout and share readGoods and freeGoods.
    bool ok = velmora_readHallWord(in, "velmora_receive_19_6") &&
              in.read<">iiiihpbhh">(&r->value1, &r->value2, &r->value3, &r->value4, &len16, &r->text, &r->value5,
                      &r->value6, &r->count);
    if (ok) {
        if (r->count < 1) r->count = 0;
        ok = in.list(r->count, kGoodsWireSize, r->goods, readGoods, freeGoods, VelmoraReader::Negative::empty);
    }
    if (ok) return 0;
    velmora_clear_19_6(r);
    return -1;
}

// ---- senders ------------------------------------------------------------------------------

namespace table = velmora::table;

int velmora_send_13_35(int32_t roleId) { return table::send_13_35.send(roleId); }

int velmora_send_13_4(int32_t tabId) {
    // The request carries the own role id, so without a main role there is nothing valid to send
    // and the pointer must not be followed.
    VelmoraRole* me = GlobalData::getMainRole();
    if (!me) {
        eng::log("velmora_send_13_4: no main role, tab %d not asked for", tabId);
        return -1;
    }
    // The version tells which tab list the id belongs to, and is 0 while no list is stored. The
    // braces around roleId make the compiler reject a narrowing conversion.
    return table::send_13_4.send(tabId, velmora_shopList.version, int32_t{me->roleId});
}

// This and the next three senders take the same six values in the same order and differ only in
// the table entry, which lets velmora_send_buy switch between them. All six are uint32_t, so the
// compiler cannot catch a swapped pair.
int velmora_send_13_5(uint32_t version, uint32_t roleId, uint32_t count, uint32_t objType, uint32_t itemId,
                      uint32_t equipLevel) {
    return table::send_13_5.send(version, roleId, count, objType, itemId, equipLevel);
}
int velmora_send_13_10(uint32_t version, uint32_t roleId, uint32_t count, uint32_t objType, uint32_t itemId,
                       uint32_t equipLevel) {
    return table::send_13_10.send(version, roleId, count, objType, itemId, equipLevel);
}
int velmora_send_13_17(uint32_t version, uint32_t roleId, uint32_t count, uint32_t objType, uint32_t itemId,
                       uint32_t equipLevel) {
    return table::send_13_17.send(version, roleId, count, objType, itemId, equipLevel);
}
int velmora_send_13_19(uint32_t version, uint32_t roleId, uint32_t count, uint32_t objType, uint32_t itemId,
                       uint32_t equipLevel) {
    return table::send_13_19.send(version, roleId, count, objType, itemId, equipLevel);
}

// The senders of this family pass their arguments on in parameter order and return what the table
// entry returns.
int velmora_send_19_1(int32_t a, int32_t b, int32_t c) { return table::send_19_1.send(a, b, c); }
int velmora_send_19_2(int32_t a, int32_t b, int32_t c) { return table::send_19_2.send(a, b, c); }
int velmora_send_19_3(int32_t a, int32_t b, int32_t c) { return table::send_19_3.send(a, b, c); }
int velmora_send_19_6(int32_t a, int32_t b, int32_t c) { return table::send_19_6.send(a, b, c); }
// The sixth value is unsigned while the other six are signed, so a negative number passed for f
// wraps: -1 becomes 4294967295.
int velmora_send_19_7(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, uint32_t f, int32_t g) {
    return table::send_19_7.send(a, b, c, d, e, f, g);
}
int velmora_send_19_8(int32_t a, int32_t b, int32_t c, int32_t d) { return table::send_19_8.send(a, b, c, d); }
int velmora_send_19_10(int32_t a, int32_t b, int32_t c) { return table::send_19_10.send(a, b, c); }
int velmora_send_19_11(int32_t a, int32_t b, int32_t c) { return table::send_19_11.send(a, b, c); }
int velmora_send_19_12(int32_t a, int32_t b, int32_t c) { return table::send_19_12.send(a, b, c); }
int velmora_send_19_13(int32_t a, int32_t b) { return table::send_19_13.send(a, b); }
int velmora_send_19_15(int32_t a, int32_t b, int32_t c, int32_t d) { return table::send_19_15.send(a, b, c, d); }
int velmora_send_19_18(int32_t a, int32_t b, int32_t c) { return table::send_19_18.send(a, b, c); }
int velmora_send_19_19(int32_t a, int32_t b) { return table::send_19_19.send(a, b); }
int velmora_send_19_22(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
    return table::send_19_22.send(a, b, c, d, e, f);
}
int velmora_send_19_23(int32_t a, int32_t b, int32_t c) { return table::send_19_23.send(a, b, c); }
int velmora_send_19_24(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
    return table::send_19_24.send(a, b, c, d, e, f);
}
