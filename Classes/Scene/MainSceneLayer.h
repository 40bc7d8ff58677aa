#pragma once
#include "Common/CommonLayer.h"
#include "Net/NetManager.h"
#include "Scene/MyAssetsManagerDelegateProtocol.h"

namespace eng {
class Scene;
}
class LoadingLayer;

constexpr int MAIN_SCENE_TAG = 12345;

// The start screen: the road through the update check to the login gateway starts here.
class MainSceneLayer : public CommonLayer, public NetManager::Delegate, public MyAssetsManagerDelegateProtocol {
public:
    // A new scene holding a new start-screen layer tagged MAIN_SCENE_TAG.
    static eng::Scene* scene();
    MainSceneLayer();
    ~MainSceneLayer() override;

    // Enters the login phase: connects to the login gateway of the configured server host
    // and becomes the connection's delegate.
    void startLogin();
    bool isLoginPhase() const { return loginPhase; }
    // Makes this screen the current connection's delegate.
    void becomeNetDelegate();

    void onStateChange(NetManager::NETSTATE state) override;

    // The loading cover of a download: made on top of the screen the first time.
    LoadingLayer* showLoadingLayer();
    // The one on this screen, or null.
    LoadingLayer* getLoadingLayer() const;

private:
    bool loginPhase = false;
};
