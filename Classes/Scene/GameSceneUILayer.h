#pragma once
#include "Common/CommonLayer.h"
#include "Net/Velmora_Protocal_1_7.h"

namespace eng {
class Menu;
class Ref;
}
class ChatPanel;
class GameScene;
class GameSceneGuideLayer;
class QNButton;
class QNHealthBar;
class QNLableTTF;
class RichText;

// The status display over the map: the hero's and the pet's heads and bars, the experience
// bar, the map name and coordinates, the chat strip, the envelope for queued notifications,
// the switch that folds the server-described buttons, the roll banner and the root of the
// server-described node tree. It keeps its state (pending blink, fold, bars) while a battle
// detaches it.
class GameSceneUILayer : public CommonLayer {
public:
    // Tags of the children others look up.
    static constexpr int kRollMsgTag = 10000;
    static constexpr int kTopMenuTag = 10001;
    static constexpr int kInfoFrameTag = 10002;
    static constexpr int kHeroHpTag = 10003, kHeroMpTag = 10004, kExpBgTag = 10005, kExpBarTag = 10006,
                         kExpTopTag = 10007, kPetExpTag = 10008, kPetHpTag = 10009, kPetMpTag = 10010;
    static constexpr int kCoordTag = 10011, kMapNameTag = 10012, kNameTag = 10013;
    static constexpr int kStoryTag = 1000;
    // Node ids set on the buttons, for scripts and overlays.
    static constexpr int kHeadId = 1110, kPetHeadId = 1111, kMapNameId = 1112;
    // The ids of the server-described buttons the switch folds (the first one never folds).
    static constexpr int kFoldFirst = 1500, kFoldLow = 1501, kFoldLast = 1599;
    // Below this map y the top group gives way; within this of the map's bottom the bottom one.
    static constexpr int kTopEdge = 250, kBottomEdge = 160;
    static constexpr float kFadeSeconds = 0.5f, kFoldSeconds = 0.3f;

    static GameSceneUILayer* create();
    ~GameSceneUILayer() override;
    bool init() override;
    void onEnter() override;

    void setGameScene(GameScene* scene) { scene_ = scene; }

    // A server-described node id to mark with a star hint at the next 1 s tick; -1 none.
    void setBlink(int nodeId) { blinkId_ = nodeId; }
    int getBlink() const { return blinkId_; }
    void updateHeroAndPetInfo(const Velmora_Protocal_1_7* info);
    // Shows the oldest queued roll message as the banner (tag kRollMsgTag) in place of the
    // one on screen and frees the message; nothing when none is queued.
    void updateRollMsg();
    void removeRollMsg();
    // Fades the groups out of the way of the main role at map point (x, y), y down.
    void updateUIPositionAccordingRolePos(int x, int y);
    void setVisibleEffect(eng::Node* node, bool visible);
    void setVisibleCb(eng::Node* node);
    void loop(float dt);

    // The new-player story (child tag kStoryTag), or null.
    GameSceneGuideLayer* getGuideLayer() const;

    void onClickRoleInfo(eng::Ref* sender);
    void onClickPet(eng::Ref* sender);
    void onClickMinimap(eng::Ref* sender);
    void onClickNewmsg(eng::Ref* sender);
    void onClickSwitch(eng::Ref* sender);
    void onClickStore(eng::Ref* sender);
    void moveUpgradeEfcCb(eng::Node* effect);

    bool isUnfolded() const { return unfolded_; }
    QNButton* getSwitchButton() const { return switchButton_; }
    QNButton* getEnvelopeButton() const { return envelopeButton_; }
    QNButton* getPetHeadButton() const { return petHeadButton_; }
    ChatPanel* getChatPanel() const { return chatPanel_; }
    eng::Menu* getBottomMenu() const { return bottomMenu_; }

    // The head frame of a look: "5000.png" to "5005.png".
    static const char* headFrameOf(const char* look);

private:
    GameSceneUILayer();
    void addElements();
    void markBlink();

    GameScene* scene_ = nullptr;
    bool unfolded_ = false;
    // Children: the node tree holds them.
    eng::Menu* topMenu_ = nullptr;
    eng::Menu* bottomMenu_ = nullptr;
    QNButton* switchButton_ = nullptr;
    QNButton* envelopeButton_ = nullptr;
    QNLableTTF* coordLabel_ = nullptr;
    QNLableTTF* mapNameLabel_ = nullptr;
    RichText* name_ = nullptr;
    QNHealthBar* heroHp_ = nullptr;
    QNHealthBar* heroMp_ = nullptr;
    QNHealthBar* exp_ = nullptr;
    QNHealthBar* petExp_ = nullptr;
    QNHealthBar* petHp_ = nullptr;
    QNHealthBar* petMp_ = nullptr;
    QNButton* petHeadButton_ = nullptr;
    ChatPanel* chatPanel_ = nullptr;
    int blinkId_ = -1;
};
