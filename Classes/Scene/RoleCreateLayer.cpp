/*
 * Shows the role creation popup and sends its two requests. The build step places the figures,
 * school pictures, name box and buttons with figure 0 chosen, and each entry to the stage then
 * asks for a name. A tap on a head is turned into a figure index by its tag, and the selection
 * step moves the highlight, marker and pictures together. Pictures that fail to load stay null, so
 * the later steps test each pointer before using it.
 */
#include "Scene/RoleCreateLayer.h"

#include <cmath>

#include "Common/GlobalData.h"
#include "Net/velmora_login.h"
#include "Tlv/Tlv_msgbox.h"
#include "Util/JniUtil.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "gui/QNButton.h"
#include "eng/EditBox.h"
#include "eng/FadeIn.h"
#include "eng/FadeOut.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/MoveTo.h"
#include "eng/Scale9Sprite.h"
#include "eng/Spawn.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrameCache.h"

RoleCreateLayer* RoleCreateLayer::s_instance = nullptr;

namespace {
struct Figure {
    const char* head;
    const char* picture;
};
// Figure k belongs to school k / 2.
const Figure kFigureTable[RoleCreateLayer::kFigures] = {
    {"5004.png", "rolehead/bh_klm.png"}, {"5005.png", "rolehead/bh_klf.png"}, {"5000.png", "rolehead/bh_ssm.png"},
    {"5001.png", "rolehead/bh_ssf.png"}, {"5002.png", "rolehead/bh_bym.png"}, {"5003.png", "rolehead/bh_byf.png"}};
const char* const kSchoolNames[3] = {"gui/z_ss.png", "gui/z_kl.png", "gui/z_by.png"};
const char* const kSchoolPictures[3] = {"gui/g_shushan.png", "gui/g_kunlun.png", "gui/g_baiyue.png"};

// Returns null after logging when the picture can't be loaded. Callers add the result only if it
// is set, so one missing file leaves a gap and the rest of the popup still appears.
eng::Sprite* sprite(const char* file, eng::Vec2 at) {
    eng::Sprite* s = eng::Sprite::create(file);
    if (!s) {
        eng::log("role creation: picture %s is missing, left out", file);
        return nullptr;
    }
    s->setPosition(at);
    return s;
}
} // namespace

RoleCreateLayer::RoleCreateLayer() {
    // The first live layer keeps the slot; a second one made meanwhile is not reachable through
    // it. The destructor clears the slot only for its holder, so destroying the second leaves the
    // first registered.
    if (!s_instance) s_instance = this;
}

RoleCreateLayer::~RoleCreateLayer() {
    if (s_instance == this) s_instance = nullptr;
}

RoleCreateLayer* RoleCreateLayer::create() {
    auto* layer = new RoleCreateLayer;  // autoreleased by its base
    // The base must be initialised before children are added.
    if (!layer->init()) return nullptr;
    layer->build();
    return layer;
}

bool RoleCreateLayer::build() {
    eng::Rect vis = VisibleRect::getVisibleRect();
    eng::Vec2 c = VisibleRect::center();
    float cx = c.x, cy = c.y;
    float left = vis.origin.x, bottom = vis.origin.y;
    float right = left + vis.size.width, top = bottom + vis.size.height;
    selected_ = 0;
    if (eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kHeadSheet) == 0)
        eng::log("role creation: no frames from %s", kHeadSheet);

    // The menu sits at the origin, so button positions inside it read as layer coordinates.
    menu_ = eng::Menu::create();
    menu_->setPosition(eng::Vec2(0, 0));
    addChild(menu_, 3);
    if (eng::Sprite* bg = sprite("gameui/face.png", c)) addChild(bg, 0);

    auto addButton = [this](QNButton* b, eng::Vec2 at) {
        if (!b) return;
        b->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        b->setPosition(at);
        menu_->addChild(b);
    };
    addButton(QNButton::create("gui/btn_return.png", [this](eng::Ref* s) { onClickReturn(s); }),
              eng::Vec2(left + 177, bottom + 35));
    addButton(QNButton::create("gui/btn_dice1.png", "", [this](eng::Ref* s) { onClickNick(s); }),
              eng::Vec2(cx + 90, bottom + 35));
    eng::Scale9Sprite* slot = eng::Scale9Sprite::create("gui/bg_slot.png");
    if (!slot) {
        eng::log("role creation: picture gui/bg_slot.png is missing, the box has no frame");
        // An empty frame stands in, so the name box is still made and a name can be typed.
        slot = eng::Scale9Sprite::create();
    }
    if ((nameBox_ = eng::EditBox::create(eng::Size(150, 30), slot))) {
        nameBox_->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        nameBox_->setPosition(eng::Vec2(cx - 40, bottom + 35));
        nameBox_->setFontSize(20);
        nameBox_->setFontColor(eng::Color3B(255, 255, 255));
        nameBox_->setPlaceHolder("输入名字");
        nameBox_->setMaxLength(kNameMaxChars);
        nameBox_->setReturnType(eng::EditBox::KeyboardReturnType::Done);
        nameBox_->setDelegate(this);
        nameBox_->setOpacity(188);
        addChild(nameBox_, 4);
    }
    addButton(QNButton::create("gui/btn_create.png", [this](eng::Ref* s) { onClickCreate(s); }),
              eng::Vec2(right - 164, bottom + 35));
    if (eng::Sprite* base = sprite("gui/mo_m3.png", eng::Vec2(cx, cy - 130))) addChild(base, 2);

    // Heads stand 110 apart in one row: with the visible left edge at 0, figure 3 is at x 530.
    const float x0 = std::trunc(left + 200), y0 = std::trunc(cy - 130);
    for (int k = 0; k < kFigures; ++k) {
        QNButton* head = QNButton::create(kFigureTable[k].head, [this](eng::Ref* s) { onClickRole(s); });
        if (!head) {
            eng::log("role creation: head %s is missing, left out", kFigureTable[k].head);
        } else {
            head->setBottomImg("rolehead/sh_hili.png");
            head->setBottomImgVisible(k == 0);
            head->setPosition(eng::Vec2(x0 + 110.0f * static_cast<float>(k), y0));
            // The tag carries the figure index back to the click handler: 103 means figure 3.
            head->setTag(kHeadTag + k);
            menu_->addChild(head);
            heads_[k] = head;
        }
        if (eng::Sprite* pic = sprite(kFigureTable[k].picture, c)) {
            // All the figure pictures are stacked at the centre, and only figure 0 starts opaque.
            // The others are hidden by opacity, not visibility, because selection brings them in
            // with a fade.
            if (k > 0) pic->setOpacity(0);
            addChild(pic, 1, kPictureTag + k);
        }
    }
    if ((marker_ = sprite("gui/mo_m2.png", eng::Vec2(200.0f + 110.0f * static_cast<float>(selected_), cy - 30))))
        addChild(marker_, 2);
    for (int i = 0; i < 3; ++i) {
        if ((schoolNames_[i] = sprite(kSchoolNames[i], eng::Vec2(190.0f + 110.0f * static_cast<float>(selected_), cy - 30)))) {
            schoolNames_[i]->setVisible(i == 0);
            addChild(schoolNames_[i], 4);
        }
    }
    if ((plate_ = sprite("gui/mo_m4.png", eng::Vec2(right - 63, top - 200)))) addChild(plate_, 2);
    for (int i = 0; i < 3; ++i) {
        if ((schoolPictures_[i] = sprite(kSchoolPictures[i], eng::Vec2(right - 60, top - 182)))) {
            schoolPictures_[i]->setVisible(i == 0);
            addChild(schoolPictures_[i], 4);
        }
    }
    return true;
}

void RoleCreateLayer::onEnter() {
    CommonModalLayer::onEnter();
    // Asks for a name on each entry, through the same path as the dice button; the handler ignores
    // its sender, so null is fine.
    onClickNick(nullptr);
}

void RoleCreateLayer::setNikeName(const char* text) {
    // A suggested name is put in as it is, even beyond what typing allows.
    if (nameBox_) nameBox_->setText(text ? text : "");
}

std::string RoleCreateLayer::getNikeName() const { return nameBox_ ? nameBox_->getText() : std::string(); }

void RoleCreateLayer::onClickNick(eng::Ref*) { velmora_send_1_40(GlobalData::getAccount()); }

void RoleCreateLayer::onClickRole(eng::Ref* sender) {
    auto* node = dynamic_cast<eng::Node*>(sender);
    if (node) selectRole(node->getTag() - kHeadTag);
}

void RoleCreateLayer::selectRole(int k) {
    // Choosing the current figure again must stop here: the same picture would otherwise be told
    // to leave and to come in at once.
    if (k < 0 || k >= kFigures || k == selected_) return;
    const int o = selected_;
    selected_ = k;
    if (heads_[o]) heads_[o]->setBottomImgVisible(false);
    if (heads_[k]) heads_[k]->setBottomImgVisible(true);
    const float cy = VisibleRect::center().y, cx = VisibleRect::center().x;
    // Figure 2 puts the marker at x 420 and the school names at 410, the same spacing used when
    // they were built.
    const float x = 110.0f * static_cast<float>(k) + 200, y = std::trunc(cy - 30);
    if (marker_) {
        // A quick second tap can arrive while the last move is still running; stopping it keeps
        // two moves from pulling the marker to different places.
        marker_->stopAllActions();
        marker_->runAction(eng::MoveTo::create(kMoveSeconds, eng::Vec2(x, y)));
    }
    // All three names move, hidden ones too, so whichever is shown next is already in the right
    // place.
    for (eng::Sprite* s : schoolNames_) {
        if (!s) continue;
        s->stopAllActions();
        s->runAction(eng::MoveTo::create(kMoveSeconds, eng::Vec2(x - 10, y)));
    }
    // Two neighbouring figures share a school: 2 and 3 both give 1, so going between them changes
    // no name or school picture.
    const int school = k / 2;
    for (int i = 0; i < 3; ++i) {
        if (schoolNames_[i]) schoolNames_[i]->setVisible(i == school);
        if (schoolPictures_[i]) schoolPictures_[i]->setVisible(i == school);
    }
    // Pictures slide in from the side of the direction of travel; 0 and 960 are screen edges.
    const float out = k > o ? 960.0f : 0.0f, in = k > o ? 0.0f : 960.0f;
    if (eng::Node* leaving = getChildByTag(kPictureTag + o))
        leaving->runAction(eng::Spawn::create(
            {eng::MoveTo::create(kMoveSeconds, eng::Vec2(out, cy)), eng::FadeOut::create(kMoveSeconds)}));
    if (eng::Node* coming = getChildByTag(kPictureTag + k)) {
        // The start position is set before the move, since the picture may still rest at the
        // centre or at the edge where it last left.
        coming->setPosition(eng::Vec2(in, cy));
        coming->runAction(eng::Spawn::create(
            {eng::MoveTo::create(kMoveSeconds, eng::Vec2(cx, cy)), eng::FadeIn::create(kMoveSeconds)}));
    }
}

void RoleCreateLayer::onClickCreate(eng::Ref*) {
    std::string name = getNikeName();
    // An empty name, which is also what a missing name box gives, shows a message and sends
    // nothing.
    if (name.empty()) {
        Tlv_msgbox::show("用户名不能为空");
        return;
    }
    std::string imei = JniUtil::getImei();
    // The figure is sent as 100 to 105. Both strings are locals that live until the call returns.
    // The popup is not closed here.
    velmora_send_1_4(GlobalData::getAccount(), name.c_str(), selected_ + 100, "", imei.c_str());
}

// Removal can drop the last reference to the layer, so no member may be touched after it.
void RoleCreateLayer::onClickReturn(eng::Ref*) { removeFromParentAndCleanup(true); }
