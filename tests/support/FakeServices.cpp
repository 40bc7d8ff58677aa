#include "support/FakeServices.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace {
std::string be16(size_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string be32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}
std::string str16(const std::string& s) { return be16(s.size()) + s; }
} // namespace

FakeServices::FakeServices(int updatePort, int loginPort) : update_(updatePort), gateway_(loginPort) {
    update_.onFrame(kVersionInfo, [this](const std::string& f) { return decide(f); });
    gateway_.onFrame(kAccountRequest, [this](const std::string& f) { return answerAccount(f); });
}

void FakeServices::setDecision(int result, std::string packagesJson, std::string rspCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = result;
    packages_ = std::move(packagesJson);
    rsp_ = std::move(rspCode);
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
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = type == 1 ? 1 : 2;
    packages_ = buf.GetString();
    offeredType_ = type;
    offeredVersion_ = version;
}

void FakeServices::setServers(std::string serversJson) {
    std::lock_guard<std::mutex> lock(mutex_);
    servers_ = std::move(serversJson);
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
    const auto* u = reinterpret_cast<const unsigned char*>(frame.data() + frame.size() - 12);
    return static_cast<int32_t>((uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3]);
}

std::string FakeServices::decide(const std::string& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (offeredType_ != 0 && resourceVersionOf(frame) >= offeredVersion_)
        return LoopbackPeer::frame(kDecision, decisionBody(rsp_, 0, "[]"));
    return LoopbackPeer::frame(kDecision, decisionBody(rsp_, result_, packages_));
}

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
        w.RawValue(servers_.c_str(), servers_.size(), rapidjson::kArrayType);
    }
    w.EndObject();
    w.EndObject();
    return LoopbackPeer::frame(kAccountReply, accountReplyBody(buf.GetString()));
}
