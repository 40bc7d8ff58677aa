#pragma once
#include "Common/CommonLayer.h"
#include "Net/NetManager.h"
#include "eng/TableViewDataSource.h"
#include "eng/TableViewDelegate.h"

namespace eng {
class Scene;
}
class QNTableView;
struct ServerListInfo;

// The server selection: a grid of the servers of the login reply, a connection to the
// chosen one and, once it is up, the role-list request. The layer owns the list.
class ServerListSceneLayer : public CommonLayer,
                             public eng::TableViewDataSource,
                             public eng::TableViewDelegate,
                             public NetManager::Delegate {
public:
    static constexpr int kTag = 12346;
    static constexpr int kItemTag = 101;
    static constexpr size_t kMaxIpLength = 255;  // the connection's host buffer
    static constexpr float kCellWidth = 335, kCellHeight = 72;
    static constexpr float kTableWidth = 670, kTableHeight = 360;

    // A new scene holding a new layer, tagged kTag, that owns list from now on.
    static eng::Scene* scene(ServerListInfo* list);
    explicit ServerListSceneLayer(ServerListInfo* list);
    ~ServerListSceneLayer() override;
    void setServerListData(ServerListInfo* list) { serverList = list; }
    bool build();

    const ServerListInfo* getServerList() const { return serverList; }
    QNTableView* getTable() const { return table; }
    int getSelected() const { return selected; }
    // Connects to entry index; an entry that cannot be entered shows why instead.
    // False when no connection was started.
    bool connectServer(int index);

    void onClickOk();
    void onClickBack();
    void onStateChange(NetManager::NETSTATE state) override;
    void onExit() override;

    long numberOfCells(eng::TableView* table) override;
    eng::Size cellSize(eng::TableView* table) override;
    eng::TableViewCell* cellAtIndex(eng::TableView* table, long idx) override;
    void cellTouched(eng::TableView* table, eng::TableViewCell* cell) override;

private:
    ServerListInfo* serverList;
    QNTableView* table = nullptr;
    int selected = 0;
    int chosen = -1;
};
