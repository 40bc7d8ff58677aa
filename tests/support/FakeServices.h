#pragma once
// The two services in front of the game servers, played on loopback peers: the update
// service (version information, message 7, answered with the decision, message 8) and the
// login gateway (account requests, message 0x0501, answered with 0x0507).
//
// The decision: result 0 (log in) unless a package is offered; an offered package is
// offered only to a client whose resource version is below the package's, so a client
// that has installed it goes on to the login.
#include <memory>
#include <mutex>
#include <string>

#include "support/LoopbackPeer.h"

class FakeServices {
public:
    static constexpr uint16_t kVersionInfo = 0x0007;
    static constexpr uint16_t kDecision = 0x0008;
    static constexpr uint16_t kUpdateResult = 0x0009;
    static constexpr uint16_t kAccountRequest = 0x0501;
    static constexpr uint16_t kAccountReply = 0x0507;

    // 0 ports: free ones. listening() is false when either port cannot be had.
    FakeServices(int updatePort = 0, int loginPort = 0);
    bool listening() const { return update_.listening() && gateway_.listening(); }

    LoopbackPeer& update() { return update_; }
    LoopbackPeer& gateway() { return gateway_; }

    // The decision for every later message 7: its result code and package list (JSON).
    void setDecision(int result, std::string packagesJson, std::string rspCode = "rsp-1");
    // Offers one package of the type (1 resources, 2 application) while the client's
    // resource version is below the version.
    void offerPackage(int type, const std::string& url, const std::string& md5, int version);
    // The servers of a successful account reply, a JSON array; "[]" by default.
    void setServers(std::string serversJson);
    // Account requests are refused with this text instead ("" accepts them again).
    void setRefusal(std::string info);

    // Frame bodies, for tests and for the log of the test server.
    static std::string decisionBody(const std::string& rsp, int result, const std::string& json);
    static std::string accountReplyBody(const std::string& json);
    // The resource version carried by a message 7 frame; -1 when it is too short.
    static int resourceVersionOf(const std::string& frame);

private:
    std::string decide(const std::string& frame);
    std::string answerAccount(const std::string& frame);

    LoopbackPeer update_;
    LoopbackPeer gateway_;
    std::mutex mutex_;
    int result_ = 0;
    std::string packages_ = "[]";
    std::string rsp_ = "rsp-1";
    int offeredType_ = 0;
    int offeredVersion_ = 0;
    std::string servers_ = "[]";
    std::string refusal_;
};
