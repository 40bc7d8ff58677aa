/*
 * Builds account requests as JSON, sends each as one text through the account_request row, and
 * turns replies into stored account data, message boxes or the server list scene. The five request
 * functions supply only the members of the inner msg object; sendRequest wraps them and checks the
 * length. account_receive_1 parses a reply, checks rst, code and msg once, and hands register and
 * login answers to handleLoginReply, which may go on to openServerList. No pending request is
 * remembered here: the code in the reply decides how it is treated.
 */
#include "Net/velmora_account.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <climits>
#include <cstring>
#include <string_view>

#include "Common/GlobalData.h"
#include "Net/ServerListInfo.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Scene/ServerListSceneLayer.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/JniUtil.h"
#include "Util/Utils.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Log.h"

namespace {
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void str(Writer& w, const char* key, const char* value) {
    w.Key(key);
    const char* v = value ? value : "";
    w.String(v, static_cast<rapidjson::SizeType>(std::strlen(v)));
}

void integer(Writer& w, const char* key, int value) {
    w.Key(key);
    w.Int(value);
}

// Writes an object with code and msg, where fill adds the members of msg; account_login yields
// code 1284 with name, pwd, chnid and gameid inside. fill runs before this returns, so the lambdas
// may capture arguments and local strings by reference.
template <class Fill>
void sendRequest(int code, Fill fill) {
    rapidjson::StringBuffer buf;
    Writer w(buf);
    w.StartObject();
    integer(w, "code", code);
    w.Key("msg");
    w.StartObject();
    fill(w);
    w.EndObject();
    w.EndObject();
    size_t len = buf.GetSize();
    // A cut text would be broken JSON: too long for the 16-bit length, it is not sent.
    if (len > 0xFFFF) {
        eng::log("account request %d of %zu bytes is too long, not sent", code, len);
        return;
    }
    velmora::table::account_request.send(std::string_view(buf.GetString(), len));
}

// Gives the first match when a key occurs twice. obj must be a JSON object, as FindMember asserts
// it, so callers test IsObject beforehand. The pointer lives no longer than the document.
const rapidjson::Value* member(const rapidjson::Value& obj, const char* key) {
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

// The string member, or null when it is absent or of another type.
const char* stringMember(const rapidjson::Value& obj, const char* key) {
    const rapidjson::Value* v = member(obj, key);
    return v && v->IsString() ? v->GetString() : nullptr;
}

// IsInt holds only for whole numbers that fit an int, so an absent key, a quoted number, 1.5 and
// 3000000000 all read as 0.
int intMember(const rapidjson::Value& obj, const char* key) {
    const rapidjson::Value* v = member(obj, key);
    return v && v->IsInt() ? v->GetInt() : 0;
}

void fillEntry(ServerInfo& e, const rapidjson::Value& v) {
    if (!v.IsObject()) return;
    e.id = intMember(v, "id");
    e.name = getStringCopy(stringMember(v, "name"));
    e.ip = getStringCopy(stringMember(v, "ip"));
    e.port = intMember(v, "port");
    e.ancStat = intMember(v, "ancStat");
    const rapidjson::Value* net = member(v, "netStat");
    // Keeps the low eight bits as a signed value: 255 becomes -1 and 300 becomes 44.
    e.netStat = static_cast<int8_t>(net && net->IsInt() ? net->GetInt() & 0xFF : 0);
    e.msg = getStringCopy(stringMember(v, "msg"));
}

// For the %s arguments of the log calls, where a null pointer would be undefined behaviour.
const char* orEmpty(const char* s) { return s ? s : ""; }

// -1 when the list cannot be allocated.
int openServerList(const rapidjson::Value& servers) {
    rapidjson::SizeType n = servers.Size();
    if (n > static_cast<rapidjson::SizeType>(ACCOUNT_MAX_SERVERS)) {
        eng::log("account reply lists %u servers, the first %d are kept", n, ACCOUNT_MAX_SERVERS);
        n = ACCOUNT_MAX_SERVERS;
    }
    auto* list = static_cast<ServerListInfo*>(VELMORA_MALLOC(static_cast<int>(sizeof(ServerListInfo))));
    if (!list) return -1;
    list->entries = static_cast<ServerInfo*>(VELMORA_MALLOC(static_cast<int>(n * sizeof(ServerInfo))));
    if (!list->entries) {
        VELMORA_FREE(list);
        return -1;
    }
    // Exact only because of the cap above: an uncapped 40000 would turn into -25536.
    list->count = static_cast<int16_t>(n);
    for (rapidjson::SizeType i = 0; i < n; ++i) {
        ServerInfo& e = list->entries[i];
        fillEntry(e, servers[i]);
        eng::log("******id=%d, name=%s, ip=%s, port=%d, opstat=%d, netstat=%d, msg=%s", e.id, orEmpty(e.name),
                 orEmpty(e.ip), e.port, e.ancStat, e.netStat, orEmpty(e.msg));
    }
    // Reached only with a complete list, so a failed allocation leaves the wait box and the scene
    // as they were.
    Tlv_waitMsgbox::closeWaitMsgBox();
    replaceScene(ServerListSceneLayer::scene(list));
    return 0;
}

// A non-zero rst is a refusal that has been shown to the player, so it counts as handled and gives
// 0. The result is -1 only for a success without an account or a list that cannot be allocated.
int handleLoginReply(int code, int rst, const rapidjson::Value& msg) {
    if (rst != 0) {
        const char* info = stringMember(msg, "info");
        eng::log("login failed eror info=%s", orEmpty(info));
        Tlv_msgbox::show(info);
        return 0;
    }
    const char* account = stringMember(msg, "account");
    if (!account) {
        eng::log("account reply %d without an account, dropped", code);
        return -1;
    }
    // Stored before the servers are looked at, so the account stays set even if openServerList
    // fails.
    GlobalData::setAccount(account);
    if (code != ACCOUNT_LOGIN3D) {
        // A member missing from the reply leaves what was stored before.
        GlobalData::setLocalAccount(account);
        if (const char* name = stringMember(msg, "name")) GlobalData::setLocalAccountName(name);
        if (const char* pwd = stringMember(msg, "pwd")) GlobalData::setLocalAccountPwd(pwd);
    }
    const rapidjson::Value* servers = member(msg, "sevrs");
    // Past this test the array has at least one element, so the list is never allocated with zero
    // entries.
    if (!servers || !servers->IsArray() || servers->Empty()) return 0;
    return openServerList(*servers);
}
} // namespace

void account_register_onekey() {
    std::string imei = JniUtil::getImei(), imsi = JniUtil::getImsi();
    sendRequest(ACCOUNT_REGISTER_ONEKEY, [&](Writer& w) {
        str(w, "chnid", ACCOUNT_CHANNEL_ID);
        integer(w, "gameid", 0);
        str(w, "imei", imei.c_str());
        str(w, "imsi", imsi.c_str());
    });
}

void account_register(const char* name, const char* pwd) {
    std::string imei = JniUtil::getImei(), imsi = JniUtil::getImsi();
    sendRequest(ACCOUNT_REGISTER, [&](Writer& w) {
        str(w, "name", name);
        str(w, "pwd", pwd);
        str(w, "chnid", ACCOUNT_CHANNEL_ID);
        integer(w, "gameid", 0);
        str(w, "imei", imei.c_str());
        str(w, "imsi", imsi.c_str());
    });
}

void account_login(const char* name, const char* pwd) {
    sendRequest(ACCOUNT_LOGIN, [&](Writer& w) {
        str(w, "name", name);
        str(w, "pwd", pwd);
        str(w, "chnid", ACCOUNT_CHANNEL_ID);
        integer(w, "gameid", 0);
    });
}

void account_login3d(const char* auth) {
    sendRequest(ACCOUNT_LOGIN3D, [&](Writer& w) {
        str(w, "auth", auth);
        integer(w, "3rd", 1);
        integer(w, "gameid", 0);
    });
}

// Both passwords have the same type, so swapped arguments would compile: pwd_o takes the old one
// and pwd the new one.
void account_resetpwd(const char* name, const char* oldPwd, const char* newPwd) {
    sendRequest(ACCOUNT_RESETPWD, [&](Writer& w) {
        str(w, "name", name);
        str(w, "pwd_o", oldPwd);
        str(w, "pwd", newPwd);
    });
}

int account_receive_1(const char* data, long len) {
    unsigned short j = 0;
    // The tests depend on their order: two bytes must exist before the length is unpacked, and len
    // must fit an int before the cast. With len 10 the text may take up to 8 bytes; if it is
    // shorter, the bytes after it are ignored.
    if (!data || len < 2 || len > INT_MAX || VELMORA_UNPACK(data, static_cast<int>(len), ">H", &j) != 2 ||
        j > len - 2) {
        eng::log("account reply of %ld bytes is malformed, dropped", len);
        return -1;
    }
    // The extra byte keeps the size at 1 for an empty text. No terminator is written, because
    // Parse is given the length.
    auto* text = static_cast<char*>(VELMORA_MALLOC(j + 1));
    if (!text) return -1;
    std::memcpy(text, data + 2, j);

    int ret = -1;
    rapidjson::Document doc;
    // Iterative: the depth of hostile nesting must not reach the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text, j);
    const rapidjson::Value* rst = nullptr;
    const rapidjson::Value* code = nullptr;
    const rapidjson::Value* msg = nullptr;
    if (!doc.HasParseError() && doc.IsObject()) {
        rst = member(doc, "rst");
        code = member(doc, "code");
        msg = member(doc, "msg");
    }
    if (!rst || !rst->IsInt() || !code || !code->IsInt() || !msg || !msg->IsObject()) {
        eng::log("account reply is malformed, dropped");
    } else if (code->GetInt() >= ACCOUNT_REGISTER_ONEKEY && code->GetInt() <= ACCOUNT_LOGIN3D) {
        ret = handleLoginReply(code->GetInt(), rst->GetInt(), *msg);
    } else if (code->GetInt() == ACCOUNT_RESETPWD) {
        if (rst->GetInt() != 0) {
            const char* info = stringMember(*msg, "info");
            eng::log("reset password failed eror info=%s", orEmpty(info));
            Tlv_msgbox::show(info);
        } else {
            eng::log("reset password ok");
        }
        ret = 0;
    } else {
        ret = 0;  // an answer to nothing this client asks
    }
    // Parsing was not in place, so doc holds its own copies of the strings. Every path after the
    // allocation comes through here.
    VELMORA_FREE(text);
    return ret;
}
