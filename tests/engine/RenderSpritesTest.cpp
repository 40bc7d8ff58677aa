/*
 * Pins how sprite sheets become frames and how sprites and nine-patch sprites become recorded
 * quads. The tests register picture sizes in the texture cache under plain paths, so no image file
 * has to exist, and the sheets are written to a temporary resource root. Drawing tests start a
 * scene, add nodes, run one headless step and then read the recorder, so the step has to come
 * after the last change to a node and before its records are read. The caches and the file
 * utilities are singletons, which is how a picture registered by a test reaches the loaders it
 * calls later.
 */
#include <gtest/gtest.h>

#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Renderer.h"
#include "eng/Scale9Sprite.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TextureCache.h"
#include "support/ImageFixtures.h"
#include "support/SceneFixtures.h"

using namespace eng;

namespace {
using fixtures::runScene;
Renderer& rec() { return fixtures::recorder(); }

// Builds a whole plist with the metadata block placed after the frames dictionary, as its sibling.
// Passing "" for the metadata gives a sheet that has frames and nothing else, which one case below
// relies on.
std::string sheet(const std::string& metadata, const std::string& frames) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>frames</key><dict>)" + frames +
           "</dict>" + metadata + "</dict></plist>";
}
// Gives the metadata as a key followed by its dictionary, ready to sit beside the frames key. With
// an empty texture the textureFileName key is left out altogether, not written with an empty
// value.
std::string meta(int format, const std::string& texture) {
    std::string m = "<key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) + "</integer>";
    if (!texture.empty()) m += "<key>textureFileName</key><string>" + texture + "</string>";
    return m + "</dict>";
}
} // namespace

TEST(SpriteFrameCache, ReadsEverySheetFormat) {
    fixtures::TempResources res;
    FileUtils::getInstance()->setResourceRoot(res.dir());
    // The sheets name just "tex.png", yet the picture is registered with its folder. The lookup
    // succeeds only if the name is taken relative to the sheet's own directory.
    TextureCache::getInstance()->registerImage("animation/tex.png", 256, 128);
    struct Case {
        const char* name;
        std::string plist;
        Rect rect;
        // A rotated frame keeps its rectangle as the sheet writes it: {30,50} stays 30 wide and 50
        // high, with no swap of the sides.
        bool rotated;
        Vec2 offset;
        // The size before trimming. Format 0 writes an original height of -22 and 22 is expected,
        // so the sign is dropped. The sheet without metadata gives no size at all, and the frame's
        // own 4x4 is used.
        Size original;
        // Null when the sheet declares no second name for the frame.
        const char* alias;
    } cases[] = {
        {"format 0", sheet(meta(0, "tex.png"), "<key>a.png</key><dict><key>x</key><integer>2</integer><key>y</key>"
                                               "<integer>4</integer><key>width</key><integer>10</integer><key>height</key>"
                                               "<integer>20</integer><key>offsetX</key><real>1</real><key>offsetY</key>"
                                               "<real>-1</real><key>originalWidth</key><integer>12</integer>"
                                               "<key>originalHeight</key><integer>-22</integer></dict>"),
         Rect(2, 4, 10, 20), false, Vec2(1, -1), Size(12, 22), nullptr},
        {"format 2 rotated", sheet(meta(2, "tex.png"), "<key>a.png</key><dict><key>frame</key><string>{{100,0},{30,50}}"
                                                       "</string><key>offset</key><string>{0, 2}</string><key>rotated</key>"
                                                       "<true/><key>sourceSize</key><string>{30,54}</string></dict>"),
         Rect(100, 0, 30, 50), true, Vec2(0, 2), Size(30, 54), nullptr},
        {"format 3 with alias", sheet(meta(3, "tex.png"), "<key>a.png</key><dict><key>textureRect</key><string>{{0,0},"
                                                          "{8,8}}</string><key>spriteOffset</key><string>{0,0}</string>"
                                                          "<key>spriteSourceSize</key><string>{8,8}</string><key>"
                                                          "textureRotated</key><false/><key>aliases</key><array><string>"
                                                          "b.png</string></array></dict>"),
         Rect(0, 0, 8, 8), false, Vec2(), Size(8, 8), "b.png"},
        {"no metadata, texture beside the sheet", sheet("", "<key>a.png</key><dict><key>frame</key><string>{{1,1},{4,4}}"
                                                           "</string></dict>"),
         Rect(1, 1, 4, 4), false, Vec2(), Size(4, 4), nullptr},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same path, so the sheet must be removed from the cache at the
        // end of the pass. Otherwise it would still count as loaded, the next add would return 0,
        // and the old frame would be compared with the new case.
        res.write("animation/tex.plist", c.plist);
        auto* cache = SpriteFrameCache::getInstance();
        EXPECT_EQ(cache->addSpriteFramesWithFile("animation/tex.plist"), 1u) << c.name;
        SpriteFrame* f = cache->getSpriteFrameByName("a.png");
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->getRect(), c.rect) << c.name;
        EXPECT_EQ(f->isRotated(), c.rotated) << c.name;
        EXPECT_EQ(f->getOffset(), c.offset) << c.name;
        EXPECT_EQ(f->getOriginalSize(), c.original) << c.name;
        // Holds for the case without metadata too: there the texture path comes from the sheet's
        // path with its extension changed, animation/tex.plist to animation/tex.png.
        EXPECT_EQ(f->getTexture()->getPath(), "animation/tex.png") << c.name;
        if (c.alias) {
            // An alias leads to the same frame object, not to an equal copy.
            EXPECT_EQ(cache->getSpriteFrameByName(c.alias), f) << c.name;
        }
        cache->removeSpriteFramesFromFile("animation/tex.plist");
        // The count has to reach 0 for the alias case as well, so removing a sheet must take its
        // aliases with it.
        EXPECT_EQ(cache->getFrameCount(), 0u) << c.name;
    }
}

TEST(SpriteFrameCache, SkipsBadFramesAndRemovesOnlyWhatASheetStillOwns) {
    fixtures::TempResources res;
    FileUtils::getInstance()->setResourceRoot(res.dir());
    TextureCache::getInstance()->registerImage("s/one.png", 64, 64);
    TextureCache::getInstance()->registerImage("s/two.png", 64, 64);
    auto frame = [](const char* name, const char* rect) {
        return std::string("<key>") + name + "</key><dict><key>frame</key><string>" + rect + "</string></dict>";
    };
    // Two of the four frames are usable. The frame outside.png starts at 60 and is 8 wide, so it
    // ends at 68, past the 64-pixel texture; garbled.png has a size that cannot be read. Each is
    // skipped with a log line naming it, and the good frames still load.
    res.write("s/one.plist", sheet(meta(2, "one.png"), frame("shared.png", "{{0,0},{8,8}}") +
                                                           frame("only1.png", "{{8,0},{8,8}}") +
                                                           frame("outside.png", "{{60,60},{8,8}}") +
                                                           frame("garbled.png", "{{1,2},{x}}")));
    res.write("s/two.plist", sheet(meta(2, "two.png"), frame("shared.png", "{{16,0},{8,8}}")));
    auto* cache = SpriteFrameCache::getInstance();
    {
        LogCapture logs;
        EXPECT_EQ(cache->addSpriteFramesWithFile("s/one.plist"), 2u);
        EXPECT_EQ(logs.count("outside.png"), 1u);
        EXPECT_EQ(logs.count("garbled.png"), 1u);
    }
    EXPECT_EQ(cache->addSpriteFramesWithFile("s/one.plist"), 0u) << "a sheet is read once";
    // The second argument names the texture by its full resource path, unlike the metadata entry,
    // which is relative to the sheet.
    EXPECT_EQ(cache->addSpriteFramesWithFile("s/two.plist", "s/two.png"), 1u);
    EXPECT_EQ(cache->getSpriteFrameByName("shared.png")->getRect().origin.x, 16) << "the later sheet wins";

    // By now shared.png belongs to two.plist, which replaced it. Removal therefore has to check
    // who owns a name at present; going by the names listed in one.plist would also delete the
    // later sheet's frame.
    cache->removeSpriteFramesFromFile("s/one.plist");
    EXPECT_EQ(cache->getSpriteFrameByName("only1.png"), nullptr);
    ASSERT_NE(cache->getSpriteFrameByName("shared.png"), nullptr) << "owned by the later sheet";
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("s/one.plist"));

    LogCapture logs;
    EXPECT_EQ(cache->addSpriteFramesWithFile("s/missing.plist"), 0u);
    EXPECT_EQ(logs.lines().size(), 1u);
}

TEST(Sprite, MissingPictureOrFrameGivesNullAndOneLogLine) {
    struct Case {
        const char* name;
        // Wrapped in a function so that creation happens inside the loop, after the log capture
        // has started. The last case also registers its failure there, and that must add no log
        // line of its own.
        std::function<Sprite*()> make;
    } cases[] = {
        {"missing file", [] { return Sprite::create("gui/none.png"); }},
        {"missing frame", [] { return Sprite::createWithSpriteFrameName("none.png"); }},
        {"null frame", [] { return Sprite::createWithSpriteFrame(nullptr); }},
        {"unreadable", [] {
             TextureCache::getInstance()->registerFailure("gui/bad.png");
             return Sprite::create("gui/bad.png");
         }},
    };
    for (const auto& c : cases) {
        LogCapture logs;
        EXPECT_EQ(c.make(), nullptr) << c.name;
        EXPECT_EQ(logs.lines().size(), 1u) << c.name;
    }
}

TEST(Sprite, DrawsAQuadOfItsFrameWithColourOpacityAndZ) {
    Scene* scene = runScene();
    TextureCache::getInstance()->registerImage("sheet.png", 100, 100);
    Texture2D* tex = TextureCache::getInstance()->addImage("sheet.png");
    // Trimmed: 20x10 picture out of 40x30, moved 2 right of centre.
    SpriteFrameCache::getInstance()->addSpriteFrame(
        SpriteFrame::create(tex, Rect(10, 20, 20, 10), false, Vec2(2, 0), Size(40, 30)), "hero.png");
    Sprite* s = Sprite::createWithSpriteFrameName("hero.png");
    ASSERT_NE(s, nullptr);
    // The content size is the untrimmed 40x30, so layout and anchor ignore how tightly the picture
    // was packed.
    EXPECT_EQ(s->getContentSize(), Size(40, 30));
    s->setPosition(100, 50);
    s->setColor(Color3B(10, 20, 30));
    s->setOpacity(128);
    s->setGlobalZOrder(3);
    scene->addChild(s);
    Sprite* empty = Sprite::create();
    EXPECT_EQ(empty->getContentSize(), Size());
    scene->addChild(empty);
    // Nothing is recorded until a frame runs; the position, colour and z set above are read back
    // from this one step.
    headless::step();

    auto quads = rec().recordsOfKind(DrawRecord::Kind::Quad);
    // Stops the test on a wrong count, because quads[0] is read next.
    ASSERT_EQ(quads.size(), 1u) << "an empty sprite draws nothing";
    const DrawRecord& q = *quads[0];
    EXPECT_EQ(q.node, s);
    EXPECT_EQ(q.frame, "hero.png");
    // Compares addresses: the search by texture must return the very record found by kind.
    EXPECT_EQ(rec().findByTexture("sheet.png"), &q);
    EXPECT_EQ(q.color, Color4B(10, 20, 30, 128));
    EXPECT_EQ(q.globalZ, 3);
    // Anchor (0.5, 0.5): the box spans (80..120, 35..65); the picture sits at +12, +10.
    EXPECT_EQ(q.worldRect, Rect(92, 45, 20, 10));
    EXPECT_EQ(q.texRect, Rect(10, 20, 20, 10));
    EXPECT_FALSE(q.scissorOn);
    EXPECT_EQ(q.stencil, -1);
}

TEST(Sprite, FlipMirrorsOnlyItsOwnPicture) {
    Scene* scene = runScene();
    TextureCache::getInstance()->registerImage("f.png", 100, 100);
    Texture2D* tex = TextureCache::getInstance()->addImage("f.png");
    Sprite* s = Sprite::createWithSpriteFrame(SpriteFrame::create(tex, Rect(0, 0, 20, 10), false, Vec2(3, 1), Size(30, 20)));
    s->setAnchorPoint(Vec2(0, 0));
    Sprite* child = Sprite::create("f.png");
    child->setPosition(5, 5);
    s->addChild(child);
    scene->addChild(s);

    struct Case {
        bool fx, fy;
        // The 20x10 picture has a margin of 5 on each side of the 30x20 box, and the offset (3, 1)
        // moves it to (8, 6). A flip negates the offset on its axis, giving 5 - 3 = 2 for x and 5
        // - 1 = 4 for y.
        Rect picture;
        // Texture coordinates at the bottom-left corner, with v growing downwards. The picture
        // covers 20 by 10 of a 100x100 texture, so unflipped the corner is (0, 0.1); flipping x
        // moves u to 20 / 100 = 0.2, and flipping y moves v to 0.
        float blU, blV;
    } cases[] = {
        {false, false, Rect(8, 6, 20, 10), 0.0f, 0.1f},
        {true, false, Rect(2, 6, 20, 10), 0.2f, 0.1f},
        {false, true, Rect(8, 4, 20, 10), 0.0f, 0.0f},
        {true, true, Rect(2, 4, 20, 10), 0.2f, 0.0f},
    };
    for (const auto& c : cases) {
        s->setFlippedX(c.fx);
        s->setFlippedY(c.fy);
        headless::step();
        auto own = rec().recordsOfNode(s);
        // Still one record on the fourth pass, so a step does not add to the records of the step
        // before.
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0]->worldRect, c.picture) << c.fx << c.fy;
        EXPECT_FLOAT_EQ(s->getQuad().bl.u, c.blU) << c.fx << c.fy;
        EXPECT_FLOAT_EQ(s->getQuad().bl.v, c.blV) << c.fx << c.fy;
        EXPECT_EQ(s->getContentSize(), Size(30, 20));
        auto kid = rec().recordsOfNode(child);
        ASSERT_EQ(kid.size(), 1u);
        // The child is 100x100 and centred on (5, 5), so its corner is 5 - 50 = -45 on both axes
        // whatever the parent's flip.
        EXPECT_EQ(kid[0]->worldRect, Rect(-45, -45, 100, 100)) << "children are never mirrored";
        EXPECT_FALSE(kid[0]->flipX);
    }
}

TEST(Sprite, SettingAFrameLaterKeepsTheProgram) {
    TextureCache::getInstance()->registerImage("a.png", 10, 10);
    TextureCache::getInstance()->registerImage("b.png", 30, 20);
    Sprite* s = Sprite::create("a.png");
    ShaderProgram* grey = ShaderProgram::create(ShaderProgram::standardVertexShader(), "void main(){}", "grey.fsh");
    s->setProgram(grey);
    // A frame made from a texture alone covers all of it, hence the 30x20 content size expected
    // below.
    s->setSpriteFrame(SpriteFrame::create(TextureCache::getInstance()->addImage("b.png")));
    EXPECT_EQ(s->getProgram(), grey);
    EXPECT_EQ(s->getContentSize(), Size(30, 20));
    LogCapture logs;
    // The overload taking a name reports failure by returning false and leaves the sprite as it
    // was.
    EXPECT_FALSE(s->setSpriteFrame("missing.png"));
    EXPECT_EQ(s->getTexture()->getPath(), "b.png") << "a missing frame keeps the picture";
    EXPECT_EQ(logs.lines().size(), 1u);
}

TEST(Scale9Sprite, StretchesAroundItsInsets) {
    Scene* scene = runScene();
    TextureCache::getInstance()->registerImage("gui/frame.png", 300, 90);
    struct Case {
        const char* name;
        Size size;
        // Without explicit insets the picture is cut into thirds, 100 and 30 here. Corners keep
        // their size and the middle takes the rest: 600 - 200 = 400 and 120 - 60 = 60. When the
        // corners do not fit, as with 100x30 against 200x60, they shrink to halves, 50 and 15, and
        // the middle patches are not drawn, leaving four.
        std::vector<float> columns, rows;  // patch widths and heights as drawn
    } cases[] = {
        {"own size", Size(0, 0), {100, 100, 100}, {30, 30, 30}},
        {"stretched", Size(600, 120), {100, 400, 100}, {30, 60, 30}},
        {"one axis", Size(300, 200), {100, 100, 100}, {30, 140, 30}},
        {"smaller than its corners", Size(100, 30), {50, 50}, {15, 15}},
    };
    for (const auto& c : cases) {
        Scale9Sprite* s = Scale9Sprite::create("gui/frame.png");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getContentSize(), Size(300, 90)) << "default size is the picture's own";
        // A zero size stands for "leave the preferred size unset", so that the first case covers
        // the default.
        if (c.size.width > 0) s->setPreferredSize(c.size);
        s->setAnchorPoint(Vec2(0, 0));
        s->setColor(Color3B(1, 2, 3));
        s->setOpacity(200);
        scene->addChild(s);
        headless::step();
        auto patches = rec().recordsOfNode(s);
        ASSERT_EQ(patches.size(), c.columns.size() * c.rows.size()) << c.name;
        for (size_t i = 0; i < patches.size(); ++i) {
            // Patches come row by row, so the remainder picks the column and the quotient the row.
            // With three columns, patch 5 is column 2 of row 1.
            EXPECT_FLOAT_EQ(patches[i]->worldRect.size.width, c.columns[i % c.columns.size()]) << c.name << i;
            EXPECT_FLOAT_EQ(patches[i]->worldRect.size.height, c.rows[i / c.columns.size()]) << c.name << i;
            EXPECT_EQ(patches[i]->color, Color4B(1, 2, 3, 200)) << c.name;
        }
        s->removeFromParent();
    }
}

TEST(Scale9Sprite, SetsUpAgainFromAnotherPictureAndCanBeEmpty) {
    TextureCache::getInstance()->registerImage("a.png", 30, 30);
    TextureCache::getInstance()->registerImage("b.png", 60, 90);
    Scale9Sprite* own = Scale9Sprite::create("a.png");
    ASSERT_TRUE(own->initWithFile("b.png"));
    EXPECT_EQ(own->getContentSize(), Size(60, 90));
    // The insets are worked out again from the new picture: a third of 60 is 20 and a third of 90
    // is 30. Keeping those of a.png would give 10s.
    EXPECT_EQ(own->getCapInsets(), Rect(20, 30, 20, 30));

    Scale9Sprite* sized = Scale9Sprite::create("a.png");
    sized->setPreferredSize(Size(200, 40));
    ASSERT_TRUE(sized->initWithFile("b.png"));
    EXPECT_EQ(sized->getContentSize(), Size(200, 40)) << "a size set earlier stays";

    Scale9Sprite* empty = Scale9Sprite::create();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getContentSize(), Size());
    LogCapture logs;
    EXPECT_EQ(Scale9Sprite::create("none.png"), nullptr);
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("none.png"), nullptr);
    EXPECT_EQ(logs.lines().size(), 2u);
}

TEST(Scale9Sprite, EachPatchTakesItsOwnPartOfThePictureAndItsPlaceInTheBox) {
    // Insets in the picture's points, y from the top: left 10, right 40, top 20, bottom 30.
    Scene* scene = runScene();
    TextureCache::getInstance()->registerImage("gui/frame.png", 300, 90);
    Scale9Sprite* s = Scale9Sprite::create("gui/frame.png");
    ASSERT_NE(s, nullptr);
    // This is the stretchable middle, not four margins. The right inset is 300 - (10 + 250) = 40
    // and the bottom one is 90 - (20 + 40) = 30.
    s->setCapInsets(Rect(10, 20, 250, 40));
    s->setPreferredSize(Size(600, 150));
    s->setAnchorPoint(Vec2(0, 0));
    scene->addChild(s);
    headless::step();
    auto patches = rec().recordsOfNode(s);
    ASSERT_EQ(patches.size(), 9u);
    // Rows from the bottom up, columns from the left.
    const Rect source[9] = {
        {0, 60, 10, 30}, {10, 60, 250, 30}, {260, 60, 40, 30},  // bottom row: the picture's last 30
        {0, 20, 10, 40}, {10, 20, 250, 40}, {260, 20, 40, 40},  // middle
        {0, 0, 10, 20},  {10, 0, 250, 20},  {260, 0, 40, 20},   // top row: the picture's first 20
    };
    // World y runs up. The middle column is 600 - 10 - 40 = 550 wide, the middle row is 150 - 20 -
    // 30 = 100 high, and the top row therefore starts at 30 + 100 = 130.
    const Rect drawn[9] = {
        {0, 0, 10, 30},   {10, 0, 550, 30},   {560, 0, 40, 30},
        {0, 30, 10, 100}, {10, 30, 550, 100}, {560, 30, 40, 100},
        {0, 130, 10, 20}, {10, 130, 550, 20}, {560, 130, 40, 20},
    };
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(patches[i]->texRect, source[i]) << "patch " << i;
        EXPECT_EQ(patches[i]->worldRect, drawn[i]) << "patch " << i;
    }
}
