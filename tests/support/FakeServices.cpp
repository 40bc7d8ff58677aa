/*
 * Plays three scripted services from one shared state. The constructor ties message codes to
 * handlers; a handler parses the raw frame, reads or changes the state under mutex_ and returns
 * the framed reply. The setters take the same lock, so a test may change the script while the
 * peers are answering. A request that cannot be parsed or served yields an empty string instead of
 * a frame.
 */
#include "support/FakeServices.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

#include "support/EnterGameBody.h"
#include "support/WireBytes.h"

namespace {
// The casts keep the low 8 bits, so 0x0507 becomes the bytes 05 07; a value above 65535 loses its
// high part.
std::string be16(size_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
// Shifts an unsigned copy, so negative values come out in two's complement: -1 gives FF FF FF FF.
std::string be32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}
// The prefix counts bytes, not characters: three Chinese characters in UTF-8 are announced as 9.
std::string str16(const std::string& s) { return be16(s.size()) + s; }
} // namespace

// The handlers are registered in the body, when all the members they use have been constructed.
FakeServices::FakeServices(int updatePort, int loginPort, int gamePort)
    : update_(updatePort), gateway_(loginPort), game_(gamePort) {
    update_.onFrame(kVersionInfo, [this](const std::string& f) { return decide(f); });
    gateway_.onFrame(kAccountRequest, [this](const std::string& f) { return answerAccount(f); });
    // The code is captured by value because the loop variable is gone by the time a frame arrives.
    for (uint16_t code : {kRoleListRequest, kNameRequest, kCreateRole, kDeleteRole, kEnterGame})
        game_.onFrame(code, [this, code](const std::string& f) { return answerGame(code, f); });
}

void FakeServices::setRoles(std::vector<Role> roles) {
    std::lock_guard<std::mutex> lock(mutex_);
    roles_ = std::move(roles);
}

// Hands out a copy made under the lock, so the caller can read it while a create or delete changes
// the list.
std::vector<FakeServices::Role> FakeServices::roles() {
    std::lock_guard<std::mutex> lock(mutex_);
    return roles_;
}

void FakeServices::setSuggestedName(std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    suggestedName_ = std::move(name);
}

// Figures outside 0 to 5, negative ones included, fall back to the first look.
const char* FakeServices::lookOfFigure(int figure) {
    static const char* const looks[] = {"xzn", "xzv", "mzn", "mzv", "rzn", "rzv"};
    return figure >= 0 && figure < 6 ? looks[figure] : looks[0];
}

// Takes the list as a parameter and no lock, because answerGame calls it while already holding
// mutex_. The count is a single byte, so a list must stay below 256 roles.
std::string FakeServices::roleListBody(const std::vector<Role>& roles) {
    support::WireBytes b;
    b.i32(2).u8(static_cast<int>(roles.size()));
    for (const Role& r : roles)
        b.i32(r.id).str16(r.name).str8(r.level).str8(r.look).i32(r.faction);
    return b.i32(0).str();
}

namespace {
// A reader of the request bodies: big-endian, stops (ok false) at the end.
struct Fields {
    const std::string& f;
    size_t at;
    bool ok = true;
    // Reads n bytes, most significant first: 00 00 03 E9 gives 1001. A read past the end returns 0
    // and clears ok for good, so a caller can read all its fields and test ok once afterwards.
    uint32_t take(int n) {
        uint32_t v = 0;
        if (at + static_cast<size_t>(n) > f.size()) ok = false;
        for (int i = 0; ok && i < n; ++i) v = (v << 8) | static_cast<unsigned char>(f[at++]);
        return v;
    }
    // A 16-bit byte count, then the bytes. A count that runs past the end clears ok and gives
    // empty text, not a shortened one.
    std::string text() {
        uint32_t n = take(2);
        if (!ok || at + n > f.size()) {
            ok = false;
            return {};
        }
        std::string s = f.substr(at, n);
        at += n;
        return s;
    }
};
} // namespace

// The lock is held for the whole call, so the list sent back is the one this request produced.
std::string FakeServices::answerGame(uint16_t code, const std::string& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The body starts at offset 6 of the frame.
    Fields in{frame, 6};
    switch (code) {
    case kRoleListRequest:
        return LoopbackPeer::frame(kRoleList, roleListBody(roles_));
    case kNameRequest:
        return LoopbackPeer::frame(kSuggestedName, support::WireBytes().str16(suggestedName_).str());
    case kCreateRole: {
        in.take(2);  // hall word
        in.text();   // account
        // Figures arrive counted from 100: 103 becomes 3, which gives faction 3 / 2 = 1 and the
        // look "mzv".
        int figure = static_cast<int>(in.take(4)) - 100;
        std::string name = in.text();
        // A truncated request or a fourth role changes nothing and gets no role list.
        if (!in.ok || roles_.size() >= 3) return {};
        // Ids only count up, so a created role does not take over the id of a created one deleted
        // before it.
        roles_.push_back({nextRoleId_++, name, "1", figure / 2, lookOfFigure(figure)});
        return LoopbackPeer::frame(kRoleList, roleListBody(roles_));
    }
    case kDeleteRole: {
        in.take(2);
        auto id = static_cast<int32_t>(in.take(4));
        if (!in.ok) return {};
        // An id that matches no role removes nothing, and the unchanged list is still sent.
        roles_.erase(std::remove_if(roles_.begin(), roles_.end(), [id](const Role& r) { return r.id == id; }),
                     roles_.end());
        return LoopbackPeer::frame(kRoleList, roleListBody(roles_));
    }
    case kEnterGame: {
        in.text();
        auto id = static_cast<int32_t>(in.take(4));
        auto it = std::find_if(roles_.begin(), roles_.end(), [id](const Role& r) { return r.id == id; });
        // ok is tested as well as the search, because a truncated id reads as 0 and a test could
        // have set a role with that id.
        if (!in.ok || it == roles_.end()) return {};
        support::EnterGameBody e;
        e.mapId = e.resId = kMapId;
        e.flip = 0;
        e.roleId = it->id;
        e.x = 400;
        e.y = 600;
        e.look = it->look;
        e.name = it->name;
        e.title = "";
        e.state = 0;
        // One reply carries two frames back to back, the map data before the message that ends the
        // entry.
        return LoopbackPeer::frame(kEnterGameReply, e.body(0, 0)) + LoopbackPeer::frame(kEnterDone);
    }
    default:
        return {};
    }
}

void FakeServices::setDecision(int result, std::string packagesJson, std::string rspCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = result;
    packages_ = std::move(packagesJson);
    rsp_ = std::move(rspCode);
    // Clearing the offered type switches off the version test in decide, so this result goes to
    // clients of every version.
    offeredType_ = 0;
}

void FakeServices::offerPackage(int type, const std::string& url, const std::string& md5, int version) {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartArray();
    w.StartObject();
    w.Key("type");
    w.Int(type);
    w.Key("url");
    w.String(url.c_str());
    w.Key("md5");
    w.String(md5.c_str());
    w.Key("version");
    w.Int(version);
    w.EndObject();
    w.EndArray();
    // The JSON is finished before the lock is taken; the four fields then change together, so
    // decide cannot see half an offer.
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = type == 1 ? 1 : 2;
    packages_ = buf.GetString();
    offeredType_ = type;
    offeredVersion_ = version;
}

void FakeServices::setServers(std::string serversJson) {
    std::lock_guard<std::mutex> lock(mutex_);
    servers_ = std::move(serversJson);
    // The flag, not the text, replaces the default server, so an explicit "[]" really sends an
    // empty list.
    serversSet_ = true;
}

void FakeServices::setRefusal(std::string info) {
    std::lock_guard<std::mutex> lock(mutex_);
    refusal_ = std::move(info);
}

std::string FakeServices::decisionBody(const std::string& rsp, int result, const std::string& json) {
    return str16(rsp) + be32(result) + str16(json);
}

std::string FakeServices::accountReplyBody(const std::string& json) { return str16(json); }

int FakeServices::resourceVersionOf(const std::string& frame) {
    // The body ends with four 32-bit fields: 2, the resource version, -1, -1.
    if (frame.size() < 6 + 16) return -1;
    // Counting back from the end avoids parsing the fields in front: in a 40-byte frame the last
    // four fields start at 24 and the version fills 28 to 31.
    const auto* u = reinterpret_cast<const unsigned char*>(frame.data() + frame.size() - 12);
    return static_cast<int32_t>((uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3]);
}

std::string FakeServices::decide(const std::string& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    // With version 5 offered, a client at 4 gets the package, and one at 5 gets result 0 with an
    // empty list. A frame too short to hold a version counts as -1, below any offer from 0 up.
    if (offeredType_ != 0 && resourceVersionOf(frame) >= offeredVersion_)
        return LoopbackPeer::frame(kDecision, decisionBody(rsp_, 0, "[]"));
    return LoopbackPeer::frame(kDecision, decisionBody(rsp_, result_, packages_));
}

// The body is a 16-bit length and that many bytes of JSON. A short frame, bad JSON or a missing
// integer "code" gives no reply; a missing name or password only falls back to the guest values.
std::string FakeServices::answerAccount(const std::string& frame) {
    if (frame.size() < 8) return {};
    size_t jlen = (static_cast<unsigned char>(frame[6]) << 8) | static_cast<unsigned char>(frame[7]);
    if (frame.size() < 8 + jlen) return {};
    rapidjson::Document req;
    req.Parse(frame.data() + 8, jlen);
    if (req.HasParseError() || !req.IsObject() || !req.HasMember("code") || !req["code"].IsInt()) return {};
    int code = req["code"].GetInt();
    std::string name = "guest", pwd = "123456";
    if (req.HasMember("msg") && req["msg"].IsObject()) {
        const auto& m = req["msg"];
        if (m.HasMember("name") && m["name"].IsString()) name = m["name"].GetString();
        if (m.HasMember("pwd") && m["pwd"].IsString()) pwd = m["pwd"].GetString();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    w.Key("rst");
    // A refusal sets rst to 1 and leaves just the info text in msg; the request's own code is
    // echoed either way.
    w.Int(refusal_.empty() ? 0 : 1);
    w.Key("code");
    w.Int(code);
    w.Key("msg");
    w.StartObject();
    if (!refusal_.empty()) {
        w.Key("info");
        w.String(refusal_.c_str());
    } else {
        w.Key("account");
        w.String(("acc-" + name).c_str());
        w.Key("name");
        w.String(name.c_str());
        w.Key("pwd");
        w.String(pwd.c_str());
        w.Key("sevrs");
        if (serversSet_) {
            // The text goes out verbatim, so whatever setServers was given must already be a
            // well-formed JSON array.
            w.RawValue(servers_.c_str(), servers_.size(), rapidjson::kArrayType);
        } else {
            w.StartArray();
            w.StartObject();
            w.Key("id");
            w.Int(kServerId);
            w.Key("name");
            w.String("测试服");
            w.Key("ip");
            w.String("127.0.0.1");
            w.Key("port");
            // The default entry points at game_ itself, which lets a client go on from the account
            // reply to the role list.
            w.Int(game_.port());
            w.Key("ancStat");
            w.Int(1);
            w.Key("netStat");
            w.Int(0);
            w.EndObject();
            w.EndArray();
        }
    }
    w.EndObject();
    w.EndObject();
    return LoopbackPeer::frame(kAccountReply, accountReplyBody(buf.GetString()));
}
