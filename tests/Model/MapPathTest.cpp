// The loaded map: what it keeps of the enter-game message, and its walking paths.
#include <gtest/gtest.h>

#include "Model/VelmoraMap.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Util/velmora_mem.h"
#include "eng/Headless.h"
#include "eng/Ref.h"

namespace {
// Makes an array of one hint, so callers pass a count of 1. Array and text are both heap copies,
// because the map that receives them frees them.
VelmoraMapHint* hints(const char* text) {
    auto* h = static_cast<VelmoraMapHint*>(VELMORA_MALLOC(sizeof(VelmoraMapHint)));
    h->text = getStringCopy(text);
    return h;
}
} // namespace

TEST(MapPath, AMapWithoutAGridGivesNoPathAndNoArray) {
    struct Case {
        const char* name;
        bool canFly, withStart;
        int x0, y0, x1, y1;
    } cases[] = {
        {"walking", false, false, 10, 10, 200, 300},
        {"with the start point", false, true, 10, 10, 200, 300},
        {"flying", true, true, 0, 0, 5, 5},
        {"to the same point", false, true, 7, 7, 7, 7},
    };
    // The map is neither initialised nor given a grid; findPath has to answer before it relies on
    // either.
    eng::RefPtr<VelmoraMap> map(new VelmoraMap);
    for (const Case& c : cases) {
        int count = -1;
        // The outputs start with wrong values to show that findPath overwrites both. The old
        // pointer leads to a stack object, so findPath must not free it.
        velmoraPointSt stale{};
        velmoraPointSt* points = &stale;
        map->findPath(c.canFly, c.x0, c.y0, c.x1, c.y1, &count, &points, c.withStart);
        EXPECT_EQ(count, 0) << c.name;
        EXPECT_EQ(points, nullptr) << c.name;
    }
}

TEST(MapPath, EveryEnterGameReplacesTheMapAndTheMapFreesItsNameAndHints) {
    eng::RefPtr<GameScene> scene(GameScene::create());
    GameSceneMapLayer* layer = scene->getMapLayer();
    EXPECT_EQ(layer->getMap(), nullptr);
    // Name and hints pass into the map's ownership here, so the test frees neither.
    layer->initWithParam(3, 1003, 2, 1, getStringCopy("first"), -4, 1, hints("gate"));
    VelmoraMap* first = layer->getMap();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getParent(), layer);
    EXPECT_EQ(first->mapId, 3);
    EXPECT_EQ(first->resId, 1003);
    EXPECT_EQ(first->flip, 2);
    EXPECT_EQ(first->flag, 1);
    EXPECT_EQ(first->extra, -4);
    EXPECT_STREQ(first->getName(), "first");
    ASSERT_EQ(first->getHintCount(), 1);
    EXPECT_STREQ(first->getHints()[0].text, "gate");

    layer->initWithParam(4, 1004, 0, 7, getStringCopy("second"), 0, 0, nullptr);
    // The first map has been replaced by now; its pointer is only compared, not read through.
    ASSERT_NE(layer->getMap(), first);
    EXPECT_EQ(layer->getMapId(), 4);
    EXPECT_EQ(layer->getMap()->flag, 0) << "only a first map byte of 1 sets the flag";
    EXPECT_EQ(layer->getHintCount(), 0);
    // The replaced map has to leave the layer as well, or the count would be 2.
    EXPECT_EQ(layer->getChildrenCount(), 1u) << "the new map alone: the effects belong to the map";
    eng::headless::step();
}

TEST(MapPath, TextAndHintsHandedBackToTheNextMapSurviveTheOldOne) {
    eng::RefPtr<GameScene> scene(GameScene::create());
    GameSceneMapLayer* layer = scene->getMapLayer();
    char* name = getStringCopy("same");
    VelmoraMapHint* h = hints("same hint");
    // The same two pointers go to both maps. Replacing the first map must leave them alone, since
    // the second one now owns them.
    layer->initWithParam(1, 1, 0, 0, name, 0, 1, h);
    layer->initWithParam(2, 2, 0, 0, name, 0, 1, h);
    // Lets the old map go before the strings are read. Had it freed them, the checks below would
    // read released memory.
    eng::headless::step();
    EXPECT_STREQ(layer->getMapText(), "same");
    EXPECT_STREQ(layer->getHints()[0].text, "same hint");
}
