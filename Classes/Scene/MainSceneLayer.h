#pragma once
#include "Common/CommonLayer.h"
#include "Net/NetManager.h"
#include "Scene/MyAssetsManagerDelegateProtocol.h"

namespace eng {
class Scene;
}
class LoadingLayer;

constexpr int MAIN_SCENE_TAG = 12345;

// The start screen: the road through the first-run unpacking and the update check to the
// login gateway starts here. The loading screen is its whole picture.
class MainSceneLayer : public CommonLayer, public NetManager::Delegate, public MyAssetsManagerDelegateProtocol {
public:
    static constexpr float kFirstDelay = 2.0f;
    static constexpr const char* kMusic = "music/music1.mp3";
    static constexpr const char* kExitBoxText = "网络连接失败，请检查网络是否打开。";
    static constexpr int kExitGameCode = 0x10006;

    // A new scene holding a new start-screen layer tagged MAIN_SCENE_TAG.
    static eng::Scene* scene();
    MainSceneLayer();
    ~MainSceneLayer() override;

    // Enters the login phase: connects to the login gateway of the configured server host
    // and becomes the connection's delegate.
    void startLogin();
    bool isLoginPhase() const { return phase_ == 1; }
    int getPhase() const { return phase_; }
    // Makes this screen the current connection's delegate.
    void becomeNetDelegate();

    // The one-shot step 2 s after building: the first-run unpack, then the update service.
    void connectServerCB(float dt);

    void onStateChange(NetManager::NETSTATE state) override;
    void onError(MyAssetsManager::ErrorCode code) override;
    void onProgress(int percent) override;
    void onSuccess() override;

    // The loading screen of this start screen (made when it is built).
    LoadingLayer* showLoadingLayer();
    LoadingLayer* getLoadingLayer() const { return loading_; }
    // The download this screen started, if any; it is a child of the screen.
    void adoptManager(MyAssetsManager* manager);

private:
    bool build();
    void showExitBox();

    LoadingLayer* loading_ = nullptr;   // child
    MyAssetsManager* manager_ = nullptr;  // child
    int phase_ = 0;
    bool versionSent_ = false;
};
