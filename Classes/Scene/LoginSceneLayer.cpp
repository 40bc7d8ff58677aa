#include "Scene/LoginSceneLayer.h"

#include "Common/GlobalData.h"
#include "Net/NetManager.h"
#include "Net/velmora_account.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/velmora_mem.h"
#include "eng/Scene.h"

LoginSceneLayer::LoginSceneLayer()
    : account_(GlobalData::getLocalAccountName()), password_(GlobalData::getLocalAccountPwd()) {
    VELMORA_ADD_CLASS_ADDR(this);
}

// No connection delegate is wanted while the login screen is up, nor after it.
LoginSceneLayer::~LoginSceneLayer() { NetManager::g_delDelegate(); }

eng::Scene* LoginSceneLayer::scene() {
    eng::Scene* s = eng::Scene::create();
    auto* layer = new LoginSceneLayer;  // autoreleased by its base
    layer->init();
    s->addChild(layer, 0, kLayerTag);
    return s;
}

const char* LoginSceneLayer::emptyBoxText() const {
    if (account_.empty() && password_.empty()) return "请输入您的账号和密码！";
    if (account_.empty()) return "请在账号框中输入您的账号！";
    if (password_.empty()) return "请在密码框种输入您的密码！";
    return nullptr;
}

void LoginSceneLayer::onClickReg() {
    if (const char* refusal = emptyBoxText()) {
        Tlv_msgbox::show(refusal);
        return;
    }
    account_register(account_.c_str(), password_.c_str());
    Tlv_waitMsgbox::show();
}

void LoginSceneLayer::onClickLogin() {
    if (const char* refusal = emptyBoxText()) {
        Tlv_msgbox::show(refusal);
        return;
    }
    account_login(account_.c_str(), password_.c_str());
    Tlv_waitMsgbox::show();
}

void LoginSceneLayer::onClickRegOnekey() { account_register_onekey(); }
