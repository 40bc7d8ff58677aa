#pragma once
// The message table: every message the client sends, one row each, one file per family
// under Net/messages/ (family_00.h holds the codes below 0x1000).
//
// How to add a message
// 1. In the family's file, add its row in code order. The row names the code, whether the
//    hall word follows the code, the format of the fields, and each argument in wire order:
//        inline constexpr Message<0x1005, HallWord::no,  ">hpi"> send_1_3{"account", "serverId"};
//    The variable is the sender's name without "velmora_". Hall word: HallWord::yes for the
//    codes of the protocol's hall-word list, HallWord::no otherwise (the table test checks
//    every row against both lists). Formats: '>' then b B h H i I; "hp", "Hp", "bp", "Bp",
//    "ip" are one text argument (see VelmoraMessage.h).
// 2. Add VELMORA_ROW(send_1_3) to the family's list at the bottom of the file (the test over
//    the whole table reads it); a family's first row also adds the list and its kRows<N>.
// 3. Write the named sender as one line over the row, typed parameters (as the protocol
//    gives them; wire order unless the protocol orders them otherwise):
//        int velmora_send_1_3(const char* account, int32_t serverId) {
//            return velmora::table::send_1_3.send(account, serverId);
//        }
//    The compiler checks each argument against its letter: an int16_t for h, an int8_t for
//    b, int32_t for i, unsigned or int for B H I; cast where the caller's type is wider.
// 4. A sender that computes more (a list behind its fields) uses row.sendWith(extraBytes,
//    [&](VelmoraFrame& f) { f.put<">i">(v); ... }, args...); one built from nothing but
//    bytes writes a VelmoraFrame itself (velmora_sendTlv).
// 5. Add a case with golden bytes to tests/Net/MessageTableTest.cpp.
// Decoders read through VelmoraReader::read<">...">(&a, &b, ...), checked the same way.
#include "Net/VelmoraMessage.h"
#include "Net/messages/family_00.h"
#include "Net/messages/family_01.h"
#include "Net/messages/family_02.h"
#include "Net/messages/family_03.h"
#include "Net/messages/family_04.h"
#include "Net/messages/family_05.h"
#include "Net/messages/family_06.h"
#include "Net/messages/family_07.h"
#include "Net/messages/family_08.h"
#include "Net/messages/family_09.h"
#include "Net/messages/family_10.h"
#include "Net/messages/family_11.h"
#include "Net/messages/family_12.h"
#include "Net/messages/family_13.h"
#include "Net/messages/family_14.h"
#include "Net/messages/family_15.h"
#include "Net/messages/family_17.h"
#include "Net/messages/family_18.h"
#include "Net/messages/family_19.h"
#include "Net/messages/family_22.h"

namespace velmora::table {

// Every family's rows, for the test over the whole table.
inline constexpr std::span<const MessageInfo> kAllRows[] = {
    kRows<0>,  kRows<1>,  kRows<2>,  kRows<3>,  kRows<4>,  kRows<5>,  kRows<6>,
    kRows<7>,  kRows<8>,  kRows<9>,  kRows<10>, kRows<11>, kRows<12>, kRows<13>,
    kRows<14>, kRows<15>, kRows<17>, kRows<18>, kRows<19>, kRows<22>,
};

} // namespace velmora::table
