#pragma once
// The services of the road into the game, played on loopback peers: the update service
// (version information, message 7, answered with the decision, message 8), the login
// gateway (account requests, message 0x0501, answered with 0x0507) and one game server
// (role list 0x1005 -> 0x1006, suggested name 0x1057 -> 0x1058, create 0x1007 and delete
// 0x1019 -> a new 0x1006, enter 0x1001 -> 0x1002 on a map of the build + 0x1060).
//
// The decision: result 0 (log in) unless a package is offered; an offered package is
// offered only to a client whose resource version is below the package's, so a client
// that has installed it goes on to the login.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/LoopbackPeer.h"

class FakeServices {
public:
    static constexpr uint16_t kVersionInfo = 0x0007;
    static constexpr uint16_t kDecision = 0x0008;
    static constexpr uint16_t kUpdateResult = 0x0009;
    static constexpr uint16_t kAccountRequest = 0x0501;
    static constexpr uint16_t kAccountReply = 0x0507;

    static constexpr uint16_t kRoleListRequest = 0x1005;
    static constexpr uint16_t kRoleList = 0x1006;
    static constexpr uint16_t kCreateRole = 0x1007;
    static constexpr uint16_t kDeleteRole = 0x1019;
    static constexpr uint16_t kNameRequest = 0x1057;
    static constexpr uint16_t kSuggestedName = 0x1058;
    static constexpr uint16_t kEnterGame = 0x1001;
    static constexpr uint16_t kEnterGameReply = 0x1002;
    static constexpr uint16_t kEnterDone = 0x1060;
    static constexpr int kServerId = 1;
    static constexpr int kMapId = 9001;  // a generated test map of the build

    struct Role {
        int id;
        std::string name, level;
        int faction;
        std::string look;
    };

    // 0 ports: free ones. listening() is false when any port cannot be had. The gateway
    // lists one server, this game server, until setServers says otherwise.
    FakeServices(int updatePort = 0, int loginPort = 0, int gamePort = 0);
    bool listening() const { return update_.listening() && gateway_.listening() && game_.listening(); }

    LoopbackPeer& update() { return update_; }
    LoopbackPeer& gateway() { return gateway_; }
    LoopbackPeer& game() { return game_; }

    // The account's roles (none at first); creating adds one, deleting removes it.
    void setRoles(std::vector<Role> roles);
    std::vector<Role> roles();
    // The name 0x1058 suggests ("" sends an empty one).
    void setSuggestedName(std::string name);
    static std::string roleListBody(const std::vector<Role>& roles);
    // Looks of the created roles by figure 0..5 (the build's generated looks).
    static const char* lookOfFigure(int figure);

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
    std::string answerGame(uint16_t code, const std::string& frame);

    LoopbackPeer update_;
    LoopbackPeer gateway_;
    LoopbackPeer game_;
    std::mutex mutex_;
    int result_ = 0;
    std::string packages_ = "[]";
    std::string rsp_ = "rsp-1";
    int offeredType_ = 0;
    int offeredVersion_ = 0;
    std::string servers_ = "[]";
    std::string refusal_;
    std::vector<Role> roles_;
    int nextRoleId_ = 1001;
    std::string suggestedName_ = "name";
    bool serversSet_ = false;
};
