#pragma once
#include <string>

#include "Common/CommonLayer.h"
#include "eng/EditBoxDelegate.h"

namespace eng {
class EditBox;
class Menu;
class Scene;
}

// The login screen: account and password, register, log in, or register with one key,
// in front of a still picture and three bands that scroll left at different speeds.
class LoginSceneLayer : public CommonLayer, public eng::EditBoxDelegate {
public:
    static constexpr int kLayerTag = 123;
    static constexpr const char* kSheet = "gameui/login.plist";
    static constexpr int kAccountMaxChars = 20;
    static constexpr int kPasswordMaxChars = 6;
    static constexpr unsigned char kBoxOpacity = 188;
    // The bands: picture, z and the seconds one picture width takes to pass.
    struct Band {
        const char* picture;
        int z;
        float seconds;
    };
    static constexpr Band kBands[3] = {
        {"gameui/login_bg1.png", -9, 40}, {"gameui/login_bg2.png", -8, 20}, {"gameui/login_bg3.png", -7, 10}};

    // A new scene holding a new login screen, its boxes filled with the saved account.
    static eng::Scene* scene();
    ~LoginSceneLayer() override;

    // What the account and password boxes hold.
    void setAccountText(std::string text);
    void setPasswordText(std::string text);
    std::string getAccountText() const;
    std::string getPasswordText() const;
    eng::EditBox* getAccountBox() const { return accountBox_; }
    eng::EditBox* getPasswordBox() const { return passwordBox_; }
    eng::Menu* getMenu() const { return menu_; }

    // Refuse empty boxes with a message box; otherwise send the two texts as they stand and
    // show the wait box.
    void onClickReg();
    void onClickLogin();
    // Sends the one-key registration at once, whatever the boxes hold.
    void onClickRegOnekey();
    // Leaves the screen and ends the application.
    void menuCloseCallback();

private:
    LoginSceneLayer();
    bool build();
    // The refusal text for the boxes, or null when both hold text.
    const char* emptyBoxText() const;

    eng::EditBox* accountBox_ = nullptr;   // children, or null when their frame is missing
    eng::EditBox* passwordBox_ = nullptr;
    eng::Menu* menu_ = nullptr;
    bool closing_ = false;
};
