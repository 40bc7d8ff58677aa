/*
 * Builds the login screen with its drifting background bands, four buttons and two input boxes,
 * and turns button presses into account requests. scene() creates the layer and calls build, which
 * loads the sprite sheet before anything takes a frame from it. Registration and login first ask
 * emptyBoxText whether both boxes are filled, then send the request and put up the waiting box.
 * Missing pictures and boxes are left out, so the box pointers may be null and the accessors check
 * them.
 */
#include "Scene/LoginSceneLayer.h"

#include "Common/GlobalData.h"
#include "Net/NetManager.h"
#include "Net/velmora_account.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/Utils.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "gui/QNButton.h"
#include "eng/EditBox.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/MoveTo.h"
#include "eng/Place.h"
#include "eng/RepeatForever.h"
#include "eng/Scale9Sprite.h"
#include "eng/Scene.h"
#include "eng/Sequence.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrameCache.h"

namespace {
eng::Sprite* picture(const char* name) {
    eng::Sprite* s = eng::Sprite::create(name);
    if (!s) eng::log("login screen: picture %s is missing, left out", name);
    return s;
}

// Finds the picture among the loaded sheet frames, not as a file of its own, so it works only
// after build has added kSheet.
eng::Sprite* frame(const char* name) {
    eng::Sprite* s = eng::Sprite::createWithSpriteFrameName(name);
    if (!s) eng::log("login screen: frame %s is missing, left out", name);
    return s;
}

eng::EditBox* editBox(const char* placeholder, int maxChars) {
    eng::Scale9Sprite* bg = eng::Scale9Sprite::createWithSpriteFrameName("login_edit.png");
    if (!bg) {
        eng::log("login screen: frame login_edit.png is missing, the box has no frame");
        // An empty sprite stands in for the frame, so the player can still type into the box.
        bg = eng::Scale9Sprite::create();
    }
    eng::EditBox* box = eng::EditBox::create(eng::Size(200, 32), bg);
    if (!box) return nullptr;
    box->setAnchorPoint(eng::Vec2(0, 0.5f));
    box->setFontColor(eng::Color3B(255, 255, 255));
    box->setPlaceHolder(placeholder);
    box->setPlaceholderFontColor(eng::Color3B(127, 127, 127));
    box->setMaxLength(maxChars);
    box->setOpacity(LoginSceneLayer::kBoxOpacity);
    return box;
}
} // namespace

LoginSceneLayer::LoginSceneLayer() { VELMORA_ADD_CLASS_ADDR(this); }

// No connection delegate is wanted while the login screen is up, nor after it.
LoginSceneLayer::~LoginSceneLayer() {
    NetManager::g_delDelegate();
    // The frames were added in build; they leave the shared cache with the layer.
    eng::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(kSheet);
}

eng::Scene* LoginSceneLayer::scene() {
    eng::Scene* s = eng::Scene::create();
    auto* layer = new LoginSceneLayer;  // autoreleased by its base
    // If init fails, the caller still gets a scene, only without the layer in it.
    if (layer->init()) {
        layer->build();
        s->addChild(layer, 0, kLayerTag);
    }
    return s;
}

bool LoginSceneLayer::build() {
    // This has to come first: the title, the labels and the frames of the input boxes are all
    // looked up by name in this sheet.
    if (eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet) == 0)
        eng::log("login screen: no frames from %s", kSheet);
    eng::Rect vis = VisibleRect::getVisibleRect();
    eng::Vec2 c = VisibleRect::center();
    float cx = c.x, cy = c.y;
    float left = vis.origin.x, bottom = vis.origin.y;
    float right = left + vis.size.width, top = bottom + vis.size.height;

    // Stays 0 when the back picture is missing; the three positions of a band then coincide and
    // the bands stand still.
    int w = 0;
    if (eng::Sprite* back = picture("gameui/login_bg.png")) {
        back->setPosition(c);
        addChild(back, -10);
        w = static_cast<int>(back->getContentSize().width);
    }
    // Every band moves by the back picture's width, whatever its own.
    for (const Band& band : kBands) {
        // With w 960 and cx 480, start is x 480, ahead 1440 and behind -480. Two copies of the
        // picture take turns, always one width apart, so one moves in as the other moves out.
        eng::Vec2 start(cx, cy), ahead(cx + static_cast<float>(w), cy), behind(cx - static_cast<float>(w), cy);
        if (eng::Sprite* a = picture(band.picture)) {
            a->setPosition(start);
            addChild(a, band.z);
            // The first copy goes from 480 to -480, jumps to 1440 and returns to 480, where the
            // round begins again without a visible break.
            a->runAction(eng::RepeatForever::create(eng::Sequence::create(
                {eng::MoveTo::create(band.seconds, behind), eng::Place::create(ahead),
                 eng::MoveTo::create(band.seconds, start)})));
        }
        if (eng::Sprite* b = picture(band.picture)) {
            b->setPosition(ahead);
            addChild(b, band.z);
            // The second copy trails by half a round: 1440 to 480, on to -480, then the jump back
            // to 1440. Both moves take band.seconds, as for the first copy, which keeps the two in
            // step.
            b->runAction(eng::RepeatForever::create(eng::Sequence::create(
                {eng::MoveTo::create(band.seconds, start), eng::MoveTo::create(band.seconds, behind),
                 eng::Place::create(ahead)})));
        }
    }
    if (eng::Sprite* title = frame("login_title.png")) {
        title->setPosition(eng::Vec2(cx, cy + 120));
        addChild(title, 0);
    }

    menu_ = eng::Menu::create();
    // With the menu at the origin, the button positions below are plain layer coordinates.
    menu_->setPosition(eng::Vec2(0, 0));
    addChild(menu_, 1);
    struct ButtonSpec {
        const char* image;
        eng::Vec2 at;
        void (LoginSceneLayer::*handler)();
    } buttons[] = {
        {"gui/btn_close2.png", eng::Vec2(right - 30, top - 30), &LoginSceneLayer::menuCloseCallback},
        {"login_reg.png", eng::Vec2(left + 105, bottom + 45), &LoginSceneLayer::onClickReg},
        {"login_enter.png", eng::Vec2(cx + 10, bottom + 90), &LoginSceneLayer::onClickLogin},
        {"login_onkey.png", eng::Vec2(right - 105, bottom + 45), &LoginSceneLayer::onClickRegOnekey},
    };
    for (const ButtonSpec& b : buttons) {
        // Copied out so that the callback captures the member pointer by value; the buttons array
        // is gone once build returns, long before a press.
        auto handler = b.handler;
        QNButton* button = QNButton::create(b.image, [this, handler](eng::Ref*) { (this->*handler)(); });
        if (!button) continue;
        button->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        button->setPosition(b.at);
        menu_->addChild(button);
    }

    if (eng::Sprite* label = frame("login_account.png")) {
        label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        label->setPosition(eng::Vec2(cx - 110, cy - 50));
        addChild(label, 0);
    }
    if ((accountBox_ = editBox("输入账号", kAccountMaxChars))) {
        accountBox_->setPosition(eng::Vec2(cx - 50, cy - 50));
        accountBox_->setFontSize(20);
        accountBox_->setReturnType(eng::EditBox::KeyboardReturnType::Done);
        // The box starts with the locally stored account name; the password follows separately
        // through a callback.
        accountBox_->setText(GlobalData::getLocalAccountName());
        accountBox_->setDelegate(this);
        addChild(accountBox_, 0);
    }
    if (eng::Sprite* label = frame("login_password.png")) {
        label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        label->setPosition(eng::Vec2(cx - 110, cy - 100));
        addChild(label, 0);
    }
    if ((passwordBox_ = editBox("输入密码", kPasswordMaxChars))) {
        passwordBox_->setPosition(eng::Vec2(cx - 50, cy - 100));
        passwordBox_->setInputFlag(eng::EditBox::InputFlag::Password);
        passwordBox_->setInputMode(eng::EditBox::InputMode::SingleLine);
        passwordBox_->setDelegate(this);
        addChild(passwordBox_, 0);
        // The keyring may answer in a later frame; what the player typed meanwhile stays.
        retain();
        // The retain above keeps the layer alive until the answer arrives, even if the screen is
        // left before. Only the release in the callback balances it, so the callback has to run
        // exactly once.
        GlobalData::loadLocalAccountPwd([this](const std::string& pwd) {
            if (passwordBox_ && passwordBox_->getText().empty()) passwordBox_->setText(pwd);
            // This must remain the last statement, because it may destroy the layer.
            release();
        });
    }
    return true;
}

void LoginSceneLayer::setAccountText(std::string text) {
    if (accountBox_) accountBox_->setText(text);
}
void LoginSceneLayer::setPasswordText(std::string text) {
    if (passwordBox_) passwordBox_->setText(text);
}
// A box that could not be created reads as empty text, which emptyBoxText then treats like one
// left blank.
std::string LoginSceneLayer::getAccountText() const { return accountBox_ ? accountBox_->getText() : std::string(); }
std::string LoginSceneLayer::getPasswordText() const {
    return passwordBox_ ? passwordBox_->getText() : std::string();
}

// Returns the message for the player, or null when both boxes hold text. The case of two empty
// boxes is tested first, since either single test would also match it and name only one box.
const char* LoginSceneLayer::emptyBoxText() const {
    bool noAccount = getAccountText().empty(), noPassword = getPasswordText().empty();
    if (noAccount && noPassword) return "请输入您的账号和密码！";
    if (noAccount) return "请在账号框中输入您的账号！";
    if (noPassword) return "请在密码框种输入您的密码！";
    return nullptr;
}

void LoginSceneLayer::onClickReg() {
    if (const char* refusal = emptyBoxText()) {
        Tlv_msgbox::show(refusal);
        return;
    }
    // The strings behind both pointers are temporaries that live until this call returns; the
    // pointers must not be used after that.
    account_register(getAccountText().c_str(), getPasswordText().c_str());
    Tlv_waitMsgbox::show();
}

void LoginSceneLayer::onClickLogin() {
    if (const char* refusal = emptyBoxText()) {
        Tlv_msgbox::show(refusal);
        return;
    }
    // As in onClickReg, the pointers are good only for the duration of the call.
    account_login(getAccountText().c_str(), getPasswordText().c_str());
    Tlv_waitMsgbox::show();
}

// Needs nothing from the input boxes, so it skips the check for empty ones.
void LoginSceneLayer::onClickRegOnekey() { account_register_onekey(); }

void LoginSceneLayer::menuCloseCallback() {
    // A second press while the game is closing does nothing. The flag is set before
    // removeFromParent, which may destroy the layer if the parent held the last reference.
    if (closing_) return;
    closing_ = true;
    removeFromParent();
    exitGame();
}
