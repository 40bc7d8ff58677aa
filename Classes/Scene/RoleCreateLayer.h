#pragma once
#include <string>

#include "Common/CommonModalLayer.h"
#include "eng/EditBoxDelegate.h"

namespace eng {
class EditBox;
class Menu;
class Ref;
class Sprite;
}
class QNButton;

// The role creation popup: six figures of three schools, a name (typed or suggested by the
// server) and the creation request. One instance at a time is reachable through getInstance.
class RoleCreateLayer : public CommonModalLayer, public eng::EditBoxDelegate {
public:
    static constexpr int kFigures = 6;
    static constexpr int kHeadTag = 100, kPictureTag = 200;  // + figure
    static constexpr int kNameMaxChars = 20;
    static constexpr float kMoveSeconds = 0.3f;
    static constexpr const char* kHeadSheet = "gameui/headicon.plist";

    static RoleCreateLayer* create();
    // The open role creation layer, or null.
    static RoleCreateLayer* getInstance() { return s_instance; }
    ~RoleCreateLayer() override;

    // Puts the text into the name box in place of what was there; the caller keeps it.
    void setNikeName(const char* text);
    std::string getNikeName() const;
    void selectRole(int k);
    int getSelected() const { return selected_; }

    void onClickReturn(eng::Ref* sender);
    void onClickCreate(eng::Ref* sender);
    void onClickNick(eng::Ref* sender);
    void onClickRole(eng::Ref* sender);
    void onEnter() override;

    eng::EditBox* getNameBox() const { return nameBox_; }
    eng::Sprite* getMarker() const { return marker_; }
    eng::Sprite* getSchoolName(int i) const { return i >= 0 && i < 3 ? schoolNames_[i] : nullptr; }
    eng::Sprite* getSchoolPicture(int i) const { return i >= 0 && i < 3 ? schoolPictures_[i] : nullptr; }
    QNButton* getHead(int k) const { return k >= 0 && k < kFigures ? heads_[k] : nullptr; }

private:
    RoleCreateLayer();
    bool build();
    static RoleCreateLayer* s_instance;

    eng::EditBox* nameBox_ = nullptr;
    int selected_ = 0;
    eng::Menu* menu_ = nullptr;
    eng::Sprite* marker_ = nullptr;
    eng::Sprite* schoolNames_[3] = {};
    eng::Sprite* plate_ = nullptr;
    eng::Sprite* schoolPictures_[3] = {};
    QNButton* heads_[kFigures] = {};
};
