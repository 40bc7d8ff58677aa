#pragma once
// The login screen's sheet and pictures in a temporary resource directory, so that its
// buttons and boxes have their sizes, and where a tap finds them.
#include <string>

#include "Scene/LoginSceneLayer.h"
#include "eng/Geometry.h"
#include "eng/Headless.h"
#include "eng/IMEDispatcher.h"
#include "eng/TempRoots.h"
#include "eng/TextureCache.h"

namespace testsupport::login {

inline void addLoginPictures(eng::TempRoots& roots) {
    std::string frames;
    struct F {
        const char* name;
        int y, w, h;
    } fs[] = {{"login_title.png", 0, 360, 80},   {"login_account.png", 80, 80, 30}, {"login_password.png", 110, 80, 30},
              {"login_edit.png", 140, 60, 32},   {"login_reg.png", 172, 140, 50},   {"login_enter.png", 222, 160, 56},
              {"login_onkey.png", 278, 140, 50}};
    for (const F& f : fs)
        frames += std::string("<key>") + f.name + "</key><dict><key>frame</key><string>{{0," + std::to_string(f.y) +
                  "},{" + std::to_string(f.w) + "," + std::to_string(f.h) +
                  "}}</string><key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
                  "<key>sourceSize</key><string>{" + std::to_string(f.w) + "," + std::to_string(f.h) + "}</string></dict>";
    roots.addResource(LoginSceneLayer::kSheet,
                      "<plist><dict><key>frames</key><dict>" + frames +
                          "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
                          "<key>textureFileName</key><string>login.png</string></dict></dict></plist>");
    std::string sheetPicture = roots.addResource("gameui/login.png");
    auto* tc = eng::TextureCache::getInstance();
    tc->registerImage(sheetPicture, 360, 328);
    tc->registerImage("gameui/login.png", 360, 328);
    for (const char* p : {"gameui/login_bg.png", "gameui/login_bg1.png", "gameui/login_bg2.png", "gameui/login_bg3.png"})
        tc->registerImage(p, 960, 540);
    tc->registerImage("gui/btn_close2.png", 48, 48);
}

// Design 960 x 540: the centre is (480, 270).
inline const eng::Vec2 kAccountBox(480 - 50 + 100, 270 - 50), kPasswordBox(480 - 50 + 100, 270 - 100);
inline const eng::Vec2 kLogin(480 + 10, 90), kRegister(105, 45), kOneKey(960 - 105, 45), kClose(960 - 30, 540 - 30);

// A tap on the box gives it the keyboard; the text is typed as the keyboard would.
inline void typeInto(eng::Vec2 box, const std::string& text) {
    eng::headless::tap(box);
    if (!text.empty()) eng::IMEDispatcher::getInstance()->type(text);
}

} // namespace testsupport::login
