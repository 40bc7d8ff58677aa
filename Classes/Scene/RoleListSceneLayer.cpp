/*
 * Shows the account's roles in three slots and turns taps into requests to create, delete or enter
 * a role. The scene factory hands the record to the layer before building it, because the build
 * step reads the role count to decide which slots get a figure and a panel. Afterwards the
 * selected slot index ties everything together: slot taps move it, and the delete and enter
 * buttons read it to pick a role id. Static flags outlive the layer, so the automatic steps on
 * entering the stage run once per process. Leaving the stage frees the record, after which the
 * list counts as empty.
 */
#include "Scene/RoleListSceneLayer.h"

#include <cmath>
#include <cstdlib>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Scene/LoadingLayer.h"
#include "Scene/RoleCreateLayer.h"
#include "Scene/RoleInfoPanel.h"
#include "Tlv/Tlv_msgbox.h"
#include "Util/AnimationRole.h"
#include "Util/AnimationUtilManager.h"
#include "Util/Utils.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "gui/QNButton.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/RepeatForever.h"
#include "eng/RotateTo.h"
#include "eng/Scene.h"
#include "eng/Sequence.h"
#include "eng/Sprite.h"
#include "eng/TextureCache.h"

bool RoleListSceneLayer::_firstEnter = true;
bool RoleListSceneLayer::_firstCreate = true;
long RoleListSceneLayer::s_seed = 0;

namespace {
const char* const kMarker = "e_selectRoleFoot";
}

RoleListSceneLayer::RoleListSceneLayer() { VELMORA_ADD_CLASS_ADDR(this); }

// Only a record the exit step has not freed is left here.
RoleListSceneLayer::~RoleListSceneLayer() { velmora_free_1_3(record_); }

eng::Scene* RoleListSceneLayer::scene(Velmora_Protocal_1_3* record) {
    eng::Scene* s = eng::Scene::create();
    auto* layer = new RoleListSceneLayer;  // autoreleased by its base
    // The record must be set before build(), which lays out the slots from count(). The layer
    // joins the scene even if init() fails, so it still owns the record and frees it.
    layer->setRoleListData(record);
    if (layer->init()) layer->build();
    s->addChild(layer, 0, kLayerTag);
    return s;
}

// Gives 0 for a missing record, a missing array or a negative count, so callers may index roles
// with any value from 0 up to below the result. It is not capped at kSlots; the slot loop in
// build() does that.
int RoleListSceneLayer::count() const {
    return record_ && record_->roles && record_->roleCount > 0 ? record_->roleCount : 0;
}

bool RoleListSceneLayer::build() {
    eng::Rect vis = VisibleRect::getVisibleRect();
    eng::Vec2 c = VisibleRect::center();
    float cx = c.x, cy = c.y, bottom = vis.origin.y;
    selected_ = 0;
    if (eng::Sprite* bg = eng::Sprite::create("gameui/face3.png")) {
        bg->setPosition(c);
        addChild(bg, 1);
    } else {
        eng::log("role list: picture gameui/face3.png is missing, left out");
    }
    const eng::Vec2 lightAt[2] = {{cx + 210, cy + 130}, {cx + 380, cy + 110}};
    for (int i = 0; i < 2; ++i) {
        eng::Sprite* light = eng::Sprite::create("gui/decoment_light.png");
        if (!light) {
            eng::log("role list: picture gui/decoment_light.png is missing, left out");
            continue;
        }
        light->setAnchorPoint(eng::Vec2(0.5f, 1));
        light->setPosition(lightAt[i]);
        addChild(light, 2);
        lights_[i] = light;
        swing(light);
    }
    eng::Menu* slotMenu = eng::Menu::create();
    // At z 0 the slot buttons lie beneath the backdrop at z 1, so where it covers them they serve
    // as touch areas only.
    slotMenu->setPosition(eng::Vec2(0, 0));
    addChild(slotMenu, 0);
    eng::Menu* buttons = eng::Menu::create();
    buttons->setPosition(eng::Vec2(0, 0));
    addChild(buttons, 4);

    // Registered before the create call below, which asks for the animation by kMarker, the base
    // name of these three files.
    AnimationUtilManager::sharedAnimationUtilManager()->addAnimationFileInfo(
        "animation/e_selectRoleFoot.png", "animation/e_selectRoleFoot.plist", "animation/e_selectRoleFoot.xml");
    if ((marker_ = AnimationRole::create(kMarker))) {
        marker_->play("show", 1);
        // Hidden until a role is there to mark; with an empty list the marker stays invisible.
        marker_->setVisible(false);
        addChild(marker_, 2);
    } else {
        eng::log("role list: no animation %s, no marker", kMarker);
    }

    // The first role stands in the middle, the second to its left and the third to its right. The
    // touch areas have their own centres, a little above the figures' positions.
    const eng::Vec2 figureAt[kSlots] = {{cx, cy - 130}, {cx - 200, cy - 90}, {cx + 200, cy - 90}};
    const eng::Vec2 slotAt[kSlots] = {{cx - 10, cy - 80}, {cx - 200, cy - 70}, {cx + 200, cy - 70}};
    const int n = count();
    for (int k = 0; k < kSlots; ++k) {
        if (k < n) {
            VelmoraSimpleRole& role = record_->roles[k];
            // A refused or unknown look leaves the slot without a figure; its panel stays.
            if (AnimationRole* figure = VelmoraRole::createRoleActionByType(role.lookType)) {
                figure->setScale(kFigureScale);
                figure->play("stand_8", 1);
                figure->setPosition(figureAt[k]);
                addChild(figure, 3);
                figures_[k] = figure;
            } else {
                eng::log("role list: role %d has no figure", k);
            }
            if (RoleInfoPanel* panel = RoleInfoPanel::create(&role)) {
                panel->setPosition(eng::Vec2(figureAt[k].x - 120, figureAt[k].y + 200));
                // Only the first panel starts visible, matching selected_ = 0. The tag kPanelTag +
                // k is how onClickRole() finds the panel again.
                panel->setVisible(k == 0);
                addChild(panel, 5, kPanelTag + k);
            }
            if (k == 0 && marker_) {
                marker_->setPosition(eng::Vec2(figureAt[0].x - 10, figureAt[0].y + 50));
                marker_->setVisible(true);
            }
        }
        // Empty slots get a button too, because tapping one opens role creation.
        QNButton* slot = QNButton::createWithScale9("gui/nbtn_blue.png", "", eng::Size(140, 140),
                                                    [this](eng::Ref* s) { onClickRole(s); });
        if (!slot) {
            eng::log("role list: slot button %d is missing", k);
            continue;
        }
        slot->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        slot->setPosition(slotAt[k]);
        // onClickRole() reads the slot index back from this tag.
        slot->setTag(k);
        slotMenu->addChild(slot);
        slotButtons_[k] = slot;
    }
    struct BottomButton {
        const char* image;
        float dx;
        void (RoleListSceneLayer::*handler)(eng::Ref*);
    } bottomButtons[] = {{"gui/btn_rolesel_create.png", -200, &RoleListSceneLayer::onClickNew},
                 {"gui/btn_rolesel_delete.png", 0, &RoleListSceneLayer::onClickDel},
                 {"gui/btn_rolesel_enter.png", 200, &RoleListSceneLayer::onClickEnter}};
    for (const BottomButton& s : bottomButtons) {
        // Copied into a local and captured by value, since the callback outlives both the loop
        // variable and the bottomButtons array.
        auto handler = s.handler;
        QNButton* b = QNButton::create(s.image, [this, handler](eng::Ref* r) { (this->*handler)(r); });
        if (!b) {
            eng::log("role list: button %s is missing", s.image);
            continue;
        }
        b->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        b->setPosition(eng::Vec2(cx + s.dx, bottom + 50));
        buttons->addChild(b);
    }
    return true;
}

void RoleListSceneLayer::setSwingSeedForTest(long seed) {
    s_seed = seed;
    // swing() draws one number before it reseeds, so the generator itself must also start from a
    // known state for the lights to repeat.
    if (seed != 0) srand48(seed);
}

// Each light swings between -10 and 10 degrees from its own random phase, 3.6 s a cycle.
void RoleListSceneLayer::swing(eng::Sprite* light) {
    long base = s_seed != 0 ? s_seed : static_cast<long>(tiq_getUptime());
    // Adding a fresh draw to the base gives the second light a different seed even when both are
    // made at the same uptime.
    srand48(base + lrand48());
    // lrand48() yields 0 to 2^31 - 1, so u is in [0, 1) and the starting angle d runs from -10 to
    // 10.
    double u = static_cast<double>(lrand48()) / 2147483648.0;
    float d = static_cast<float>(u * 10 * 2 - 10);
    float e = std::fabs(d);
    float far = d < 0 ? -10.0f : 10.0f;
    // The cycle starts and ends at d, so repeats join without a jump. For d = -4 it takes 0.54 s
    // to reach -10, three steps of 0.9 s through 0 and 10 back to 0, then 0.36 s to -4: 3.6 s in
    // total.
    light->runAction(eng::RepeatForever::create(eng::Sequence::create(
        {eng::RotateTo::create((10 - e) * 0.9f / 10, far), eng::RotateTo::create(0.9f, 0),
         eng::RotateTo::create(0.9f, -far), eng::RotateTo::create(0.9f, 0),
         eng::RotateTo::create(e * 0.9f / 10, d)})));
}

void RoleListSceneLayer::onEnter() {
    CommonLayer::onEnter();
    // Each flag is spent on its visit whether or not the count matches. The first visit opens
    // creation if the list is empty; the second enters the game directly if there is exactly one
    // role. A single role on the first visit therefore waits for a tap.
    if (_firstEnter) {
        _firstEnter = false;
        if (count() < 1) onClickNew(nullptr);
    } else if (_firstCreate) {
        _firstCreate = false;
        if (count() == 1) onClickEnter(nullptr);
    }
}

void RoleListSceneLayer::onClickRole(eng::Ref* sender) {
    auto* node = dynamic_cast<eng::Node*>(sender);
    int t = node ? node->getTag() : 0;
    if (t < 0 || t >= kSlots) return;
    // Kept before the loop overwrites selected_, otherwise the tap-again test below would hold for
    // every slot with a panel.
    int p = selected_;
    for (int i = 0; i < kSlots; ++i) {
        eng::Node* panel = getChildByTag(kPanelTag + i);
        if (!panel) continue;
        if (i == t) {
            panel->setVisible(true);
            if (marker_) {
                // Gives the same spot build() uses, reckoned from the panel: a figure at (480,
                // 190) has its panel at (360, 390), and 360 + 110, 390 - 150 gives (470, 240), the
                // figure's position plus (-10, 50).
                marker_->setPosition(eng::Vec2(panel->getPosition().x + 110, panel->getPosition().y - 150));
                marker_->setVisible(true);
            }
            selected_ = i;
        } else {
            panel->setVisible(false);
        }
    }
    // A slot past the last role opens creation and leaves selected_ as it was, since only slots
    // with a panel set it. A second tap on the selected slot enters the game; slot 0 is selected
    // from the start, so its first tap already does.
    if (t > count() - 1)
        onClickNew(nullptr);
    else if (t == p)
        onClickEnter(nullptr);
}

void RoleListSceneLayer::onClickNew(eng::Ref*) {
    if (count() > 2) {
        Tlv_msgbox::show("您的角色已满，无法再创建!");
        return;
    }
    if (RoleCreateLayer* popup = RoleCreateLayer::create()) addChild(popup, kCreateZ);
}

// No confirmation: the screen changes when the server sends the new list.
void RoleListSceneLayer::onClickDel(eng::Ref*) {
    if (count() < 1 || selected_ >= count()) return;
    velmora_send_1_13(record_->roles[selected_].roleId);
}

void RoleListSceneLayer::onClickEnter(eng::Ref*) {
    if (count() < 1 || selected_ < 0 || selected_ >= count()) return;
    velmora_send_1_1(GlobalData::getAccount(), record_->roles[selected_].roleId);
    if (LoadingLayer* loading = LoadingLayer::create()) {
        loading->setFake(true);
        addChild(loading, kLoadingZ);
    }
}

// The record goes with the screen and is forgotten, so nothing frees it twice.
void RoleListSceneLayer::onExit() {
    CommonLayer::onExit();
    velmora_free_1_3(record_);
    // With the record gone count() is 0, so the delete and enter handlers return before indexing
    // roles.
    record_ = nullptr;
    eng::TextureCache::getInstance()->removeUnusedTextures();
}
