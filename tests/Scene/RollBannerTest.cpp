// The roll banner of the status display: one queued roll message per call, freed once shown.
#include <gtest/gtest.h>

#include <string>

#include "Net/velmora_chat.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneUILayer.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "gui/RichText.h"

namespace {
// The markup of the banner's text.
std::string shown(GameSceneUILayer* ui) {
    eng::Node* banner = ui->getChildByTag(GameSceneUILayer::kRollMsgTag);
    if (!banner || banner->getChildren().empty()) return {};
    auto* text = dynamic_cast<RichText*>(banner->getChildren()[0]);
    return text ? text->getMarkup() : std::string();
}
void queue(const char* text) { velmora_addRollMsg(static_cast<short>(velmora_strlen(text)), getStringCopy(text)); }
} // namespace

TEST(RollBanner, WithoutAMapSceneMessagesWaitAndAreShownOldestFirst) {
    queue("one");
    queue("two");
    GameScene* scene = GameScene::create();
    eng::Director::getInstance()->runWithScene(scene->getScene());
    GameSceneUILayer* ui = scene->getUILayer();
    ui->updateRollMsg();
    ASSERT_NE(ui->getChildByTag(GameSceneUILayer::kRollMsgTag), nullptr);
    EXPECT_EQ(shown(ui), "one");
    ui->updateRollMsg();
    EXPECT_EQ(shown(ui), "two");
    size_t shown = ui->getChildrenCount();
    ui->updateRollMsg();  // empty queue: the banner stays
    EXPECT_EQ(ui->getChildrenCount(), shown);
    EXPECT_EQ(velmora_getRollMsg(), nullptr);
}

TEST(RollBanner, ANewMessageReplacesTheBannerAtOnceAndTheBannerGoesAfterFourSeconds) {
    GameScene* scene = GameScene::create();
    eng::Director::getInstance()->runWithScene(scene->getScene());
    GameSceneUILayer* ui = scene->getUILayer();
    size_t bare = ui->getChildrenCount();
    queue("first");
    queue("second");  // a map scene is up: each is shown as it comes
    EXPECT_EQ(ui->getChildrenCount(), bare + 1);
    EXPECT_EQ(shown(ui), "second");
    EXPECT_EQ(velmora_getRollMsg(), nullptr);
    eng::headless::advance(3.9f);
    EXPECT_NE(ui->getChildByTag(GameSceneUILayer::kRollMsgTag), nullptr);
    eng::headless::advance(0.5f);
    EXPECT_EQ(ui->getChildByTag(GameSceneUILayer::kRollMsgTag), nullptr);
}
