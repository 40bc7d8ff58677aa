// Each MISMATCH case must not compile; case 0 must. Run by ctest (tests/CMakeLists.txt),
// which also checks that the error names the field.
#include <cstdint>

#include "Net/VelmoraMessage.h"
#include "Util/VelmoraFormat.h"

namespace velmora::table {
inline constexpr Message<0x1005, HallWord::no, ">hpi"> probe{"account", "serverId"};
}

int probe() {
    char buf[16] = {};
    int32_t i = 0;
    int16_t h = 0;
    char* s = nullptr;
    (void)buf, (void)i, (void)h, (void)s;
#if MISMATCH == 0
    return VELMORA_PACK(buf, 16, ">ihp", i, h, "ab") + VELMORA_UNPACK(buf, 16, ">ihp", &i, &h, &s) +
           velmora::table::probe.send("acc", int32_t{1});
#elif MISMATCH == 1  // a 32-bit value into an 8-bit field
    return VELMORA_PACK(buf, 16, ">ib", i, i);
#elif MISMATCH == 2  // reading a 16-bit field into a 32-bit variable
    return VELMORA_UNPACK(buf, 16, ">ih", &i, &i);
#elif MISMATCH == 3  // a string field with nothing to give its length
    return VELMORA_PACK(buf, 16, ">xp", "ab");
#elif MISMATCH == 4  // one argument too few
    return VELMORA_PACK(buf, 16, ">ii", i);
#elif MISMATCH == 5  // a pointer where the integer goes
    return VELMORA_PACK(buf, 16, ">hi", h, "ab");
#elif MISMATCH == 6  // a row's integer field given a text
    return velmora::table::probe.send("acc", "1");
#elif MISMATCH == 7  // a row named with fewer names than it has arguments
    static constexpr velmora::Message<0x1005, velmora::HallWord::no, ">hpi"> bad{"account"};
    return bad.send("acc", int32_t{1});
#elif MISMATCH == 8  // a string read into a char* instead of a char**
    return VELMORA_UNPACK(buf, 16, ">hp", &h, s);
#endif
}
