#include "Scene/ServerListSceneLayer.h"

#include <cstring>

#include "Common/GlobalData.h"
#include "Net/ServerListInfo.h"
#include "Net/velmora_login.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_toast.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"
#include "eng/Scene.h"

ServerListSceneLayer::ServerListSceneLayer(ServerListInfo* list) : serverList(list) { VELMORA_ADD_CLASS_ADDR(this); }

ServerListSceneLayer::~ServerListSceneLayer() {
    NetManager::g_delDelegate(*this);
    velmora_freeServerList(serverList);
}

eng::Scene* ServerListSceneLayer::scene(ServerListInfo* list) {
    eng::Scene* s = eng::Scene::create();
    auto* layer = new ServerListSceneLayer(list);  // autoreleased by its base
    layer->init();
    s->addChild(layer, 0, kTag);
    return s;
}

bool ServerListSceneLayer::connectServer(int index) {
    if (!serverList || index < 0 || index >= serverList->count) return false;
    const ServerInfo& e = serverList->entries[index];
    if (!e.ip || e.netStat < 0) {
        Tlv_msgbox::show(e.msg);
        return false;
    }
    if (std::strlen(e.ip) > kMaxIpLength || e.port < 1 || e.port > 65535) {
        eng::log("server %d has no usable address (port %d), not connected", e.id, e.port);
        Tlv_msgbox::show("服务器地址无效，无法连接。");
        return false;
    }
    chosen = index;
    NetManager::g_connect(e.ip, e.port);
    NetManager::g_setDelegate(*this);
    return true;
}

void ServerListSceneLayer::onStateChange(NetManager::NETSTATE state) {
    switch (state) {
    case NetManager::NETSTATE_CONNECTING:
        Tlv_waitMsgbox::closeWaitMsgBox();
        Tlv_waitMsgbox::show("正在连接服务器...", 100);
        break;
    case NetManager::NETSTATE_CONNECTED:
        eng::log("服务器连接成功");
        if (serverList && chosen >= 0 && chosen < serverList->count && *GlobalData::getAccount())
            velmora_send_1_3(GlobalData::getAccount(), serverList->entries[chosen].id);
        break;
    case NetManager::NETSTATE_CONNECT_FAILED:
    case NetManager::NETSTATE_HOST_NOT_FOUND:
    case NetManager::NETSTATE_SOCKET_FAILED:
        Tlv_waitMsgbox::closeWaitMsgBox();
        Tlv_toast::show("服务器连接失败!");
        break;
    default:
        break;
    }
}
