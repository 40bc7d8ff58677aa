/*
 * Takes the start screen from first-run unpacking to the login screen. A one-shot timer set in
 * build runs connectServerCB, which unpacks resources if needed and connects to the update port.
 * Connection reports then arrive in onStateChange, where phase_ decides what a finished connection
 * means: 0 sends the version information, 1 opens the login screen. A successful update calls
 * onSuccess, which enters phase 1 through startLogin.
 */
#include "Scene/MainSceneLayer.h"

#include <cstdio>
#include <filesystem>

#include "Common/ServerHost.h"
#include "Net/velmora_update.h"
#include "Scene/LoadingLayer.h"
#include "Scene/LoginSceneLayer.h"
#include "Scene/MyAssetsManager.h"
#include "Tlv/Tlv_callFunCode.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_toast.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/JniUtil.h"
#include "Util/Utils.h"
#include "Util/velmora_mem.h"
#include "eng/AudioEngine.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Scene.h"

MainSceneLayer::MainSceneLayer() { VELMORA_ADD_CLASS_ADDR(this); }

MainSceneLayer::~MainSceneLayer() {
    // The connection and a running download outlive screens: neither may call a screen
    // that is gone.
    NetManager::g_delDelegate(*this);
    if (manager_) manager_->cancel();
}

eng::Scene* MainSceneLayer::scene() {
    eng::Scene* s = eng::Scene::create();
    auto* layer = new MainSceneLayer;  // autoreleased by its base
    // If init fails, the caller still gets a scene, only without this layer in it.
    if (layer->init()) {
        layer->build();
        s->addChild(layer, 0, MAIN_SCENE_TAG);
    }
    return s;
}

bool MainSceneLayer::build() {
    // Unpacked and updated files are found before the packaged ones.
    MyAssetsManager::setSearchResourcePath(Utils::getLocalResourcePath(""));
    eng::AudioEngine::getInstance()->playBackgroundMusic(kMusic, true);
    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(eng::Vec2(0, 0));
    addChild(menu, 1);
    if ((loading_ = LoadingLayer::create())) {
        loading_->setBarVisible(false);
        addChild(loading_);
    }
    // Unpacking and connecting wait for this timer, so scene() returns before either begins.
    scheduleOnce([this](float dt) { connectServerCB(dt); }, "connectServer", kFirstDelay);
    return true;
}

void MainSceneLayer::connectServerCB(float) {
    {
        // The inner block ends the probe's life before the connection is opened; it serves only to
        // check for and unpack the packaged resources.
        MyAssetsManager probe(Utils::getLocalResourcePath(""), "", 0);
        if (probe.checkUnpackResource()) {
            std::string apk = JniUtil::getApkPath();
            std::error_code ec;
            // With a Java VM the unpack is tried whatever the path is; without one, the package
            // must be a regular file. Passing ec keeps a bad path from throwing.
            if (!JniUtil::hasJavaVM() && !std::filesystem::is_regular_file(apk, ec)) {
                // A desktop without a packaged copy of the resources: nothing to unpack.
                eng::log("no application package at %s, nothing to unpack", apk.c_str());
            } else {
                Tlv_waitMsgbox::show("正在解压资源，请稍候", 100);
                // A failed unpack is only reported: the connection below is still attempted.
                if (!probe.unpackApkResource()) Tlv_toast::show("解压资源失败!");
            }
        }
    }
    // Reset before connecting, because onStateChange reads both fields to treat the coming
    // connection as the update service's.
    phase_ = 0;
    versionSent_ = false;
    NetManager::g_connect(ServerHost::get().c_str(), ServerHost::updatePort());
    becomeNetDelegate();
}

// Returns null when the loading layer can't be created; the next call then tries again.
LoadingLayer* MainSceneLayer::showLoadingLayer() {
    if (!loading_) {
        if ((loading_ = LoadingLayer::create())) addChild(loading_);
    }
    return loading_;
}

void MainSceneLayer::adoptManager(MyAssetsManager* manager) {
    // Cancelled before the pointer is overwritten, since the destructor can reach only the manager
    // adopted last.
    if (manager_ && manager_ != manager) manager_->cancel();
    manager_ = manager;
    addChild(manager);
}

void MainSceneLayer::becomeNetDelegate() {
    // Without a connection object there is nothing to attach to, so callers connect first and call
    // this afterwards.
    if (!NetManager::_gNetManager) return;
    NetManager::g_setDelegate(*this);
}

void MainSceneLayer::startLogin() {
    // Set before connecting: with phase_ still 0, the new connection would be taken for the update
    // service's.
    phase_ = 1;
    NetManager::g_connect(ServerHost::get().c_str(), ServerHost::loginPort());
    becomeNetDelegate();
}

void MainSceneLayer::showExitBox() {
    auto* box = new Tlv_msgbox();  // a builder; autoreleased by its base
    box->setText(getStringCopy(kExitBoxText));
    box->setOkCaption(getStringCopy(Tlv_msgbox::kOkCaption));
    Tlv_callFunCode exit(kExitGameCode, 0, 0, 0, 0, 0);
    box->setOkScript(exit.getTlvData(), exit.getTlvDatalen());
    box->run();
}

void MainSceneLayer::onStateChange(NetManager::NETSTATE state) {
    switch (state) {
    case NetManager::NETSTATE_CONNECTING:
        Tlv_waitMsgbox::closeWaitMsgBox();
        Tlv_waitMsgbox::show("正在连接服务器...", 100);
        eng::log("正在连接...");
        break;
    case NetManager::NETSTATE_CONNECTED:
        if (phase_ == 1) {
            // This screen is about to be replaced, so it stops listening before the login scene is
            // put in.
            NetManager::g_delDelegate();
            replaceScene(LoginSceneLayer::scene());
        } else if (!versionSent_) {
            // A repeated report of the same connection must not ask twice.
            versionSent_ = true;
            MyAssetsManager::sendUpdateResultToServer();
            Tlv_waitMsgbox::show("正在检查版本更新", 60);
            update_uploadVersionInfo();
        }
        break;
    case NetManager::NETSTATE_CONNECT_FAILED:
    case NetManager::NETSTATE_HOST_NOT_FOUND:
    case NetManager::NETSTATE_SOCKET_FAILED:
        // All three failures end alike: the wait box goes away and the exit box is shown, with no
        // retry from here.
        Tlv_waitMsgbox::closeWaitMsgBox();
        showExitBox();
        break;
    default:
        break;
    }
}

void MainSceneLayer::onProgress(int percent) {
    if (loading_) loading_->setPercent(percent);
}

void MainSceneLayer::onSuccess() { startLogin(); }

// Shows the numeric code and leaves phase_ alone; the login connection is not started from here.
void MainSceneLayer::onError(MyAssetsManager::ErrorCode code) {
    char text[256];
    std::snprintf(text, sizeof text, "更新出错:%d", static_cast<int>(code));
    Tlv_msgbox::show(text);
}
