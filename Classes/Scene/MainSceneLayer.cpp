#include "Scene/MainSceneLayer.h"

#include "Common/ServerHost.h"
#include "Net/velmora_update.h"
#include "Scene/LoadingLayer.h"
#include "Scene/LoginSceneLayer.h"
#include "Scene/MyAssetsManager.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/Utils.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"
#include "eng/Scene.h"

MainSceneLayer::MainSceneLayer() { VELMORA_ADD_CLASS_ADDR(this); }

MainSceneLayer::~MainSceneLayer() {
    // The connection outlives screens: it must not call a screen that is gone.
    NetManager::g_delDelegate(*this);
}

LoadingLayer* MainSceneLayer::getLoadingLayer() const {
    for (eng::Node* child : getChildren())
        if (auto* loading = dynamic_cast<LoadingLayer*>(child)) return loading;
    return nullptr;
}

LoadingLayer* MainSceneLayer::showLoadingLayer() {
    LoadingLayer* loading = getLoadingLayer();
    if (!loading) {
        loading = LoadingLayer::create();
        addChild(loading, 10);
    }
    return loading;
}

eng::Scene* MainSceneLayer::scene() {
    eng::Scene* s = eng::Scene::create();
    auto* layer = new MainSceneLayer;  // autoreleased by its base
    layer->init();
    s->addChild(layer, 0, MAIN_SCENE_TAG);
    return s;
}

void MainSceneLayer::becomeNetDelegate() {
    if (!NetManager::_gNetManager) return;
    NetManager::g_setDelegate(*this);
}

void MainSceneLayer::startLogin() {
    loginPhase = true;
    NetManager::g_connect(ServerHost::get().c_str(), ServerHost::kLoginPort);
    becomeNetDelegate();
}

void MainSceneLayer::onStateChange(NetManager::NETSTATE state) {
    switch (state) {
    case NetManager::NETSTATE_CONNECTING:
        Tlv_waitMsgbox::closeWaitMsgBox();
        Tlv_waitMsgbox::show("正在连接服务器...", 100);
        break;
    case NetManager::NETSTATE_CONNECTED:
        if (loginPhase) {
            NetManager::g_delDelegate();
            replaceScene(LoginSceneLayer::scene());
        } else {
            MyAssetsManager::sendUpdateResultToServer();
            Tlv_waitMsgbox::show("正在检查版本更新", 60);
            update_uploadVersionInfo();
        }
        break;
    case NetManager::NETSTATE_CONNECT_FAILED:
    case NetManager::NETSTATE_HOST_NOT_FOUND:
    case NetManager::NETSTATE_SOCKET_FAILED:
        Tlv_waitMsgbox::closeWaitMsgBox();
        Tlv_msgbox::show("网络连接失败，请检查网络是否打开。");
        break;
    default:
        break;
    }
}
