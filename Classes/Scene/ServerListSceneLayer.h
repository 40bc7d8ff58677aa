#pragma once
#include "Common/CommonLayer.h"
#include "Net/NetManager.h"

namespace eng {
class Scene;
}
struct ServerListInfo;

// The server selection. For now the list, the connection to the chosen server and the
// role-list request once it is up; the screen's pictures come with the screen itself.
class ServerListSceneLayer : public CommonLayer, public NetManager::Delegate {
public:
    static constexpr int kTag = 12346;
    static constexpr size_t kMaxIpLength = 255;  // the connection's host buffer

    // A new scene holding a new layer, tagged kTag, that owns list from now on.
    static eng::Scene* scene(ServerListInfo* list);
    explicit ServerListSceneLayer(ServerListInfo* list);
    ~ServerListSceneLayer() override;

    const ServerListInfo* getServerList() const { return serverList; }
    // Connects to entry index; an entry that cannot be entered shows why instead.
    // False when no connection was started.
    bool connectServer(int index);

    void onStateChange(NetManager::NETSTATE state) override;

private:
    ServerListInfo* serverList;
    int chosen = -1;
};
