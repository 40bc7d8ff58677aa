#pragma once
#include "Util/VelmoraFormat.h"
#include "Util/velmora_mem.h"

// The base of everything that can produce a script item: the actions, from which client
// code builds scripts, and the script windows, whose filled object turns into its own item.
class Tlv_common {
public:
    // Deleted through this base by TlvPacker, which may hold windows as well as actions.
    virtual ~Tlv_common() = default;

    // A new zeroed tracked buffer holding the item (header and value), owned by the caller;
    // null when there is none or it cannot be built.
    virtual char* getTlvData() { return nullptr; }
    // The item's byte length: 0 when there is none, -1 when it cannot be built.
    virtual int getTlvDatalen() { return 0; }
    virtual void run() {}

    // A zeroed tracked buffer of len bytes holding the fields of the format (the typed codec,
    // checked while compiling), recorded under the caller's file and line; null when it
    // cannot be allocated.
    template <velmora::FixedFormat F, class... A>
    static char* packItem(const char* file, int line, int len, const A&... args) {
        auto* item = static_cast<char*>(velmora_mallocEx(len, file, line));
        if (item) velmora::pack<F>(item, len, args...);
        return item;
    }

protected:
    // A window's run: its item runs as if the server had sent it, then is freed.
    void runOwnItem();
    // A window item's total as its 16-bit length; -1, logged under the window's kind, when
    // it is 64 KiB or more.
    static int itemLength(long total, const char* kind);
};

#define TLV_PACK_ITEM(len, fmt, ...) Tlv_common::packItem<fmt>(VELMORA_SRC, __LINE__, (len), __VA_ARGS__)
