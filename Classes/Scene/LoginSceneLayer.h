#pragma once
#include <string>

#include "Common/CommonLayer.h"

namespace eng {
class Scene;
}

// The login screen: account and password, register, log in, or register with one key.
class LoginSceneLayer : public CommonLayer {
public:
    static constexpr int kLayerTag = 123;

    // A new scene holding a new login screen, its boxes filled with the saved account.
    static eng::Scene* scene();
    ~LoginSceneLayer() override;

    // What the account and password boxes hold.
    void setAccountText(std::string text) { account_ = std::move(text); }
    void setPasswordText(std::string text) { password_ = std::move(text); }
    const std::string& getAccountText() const { return account_; }
    const std::string& getPasswordText() const { return password_; }

    // Refuse empty boxes with a message box; otherwise send the two texts as they stand and
    // show the wait box.
    void onClickReg();
    void onClickLogin();
    // Sends the one-key registration at once, whatever the boxes hold.
    void onClickRegOnekey();

private:
    LoginSceneLayer();
    // The refusal text for the boxes, or null when both hold text.
    const char* emptyBoxText() const;

    std::string account_;
    std::string password_;
};
