/*
 * Checks a sprite that draws with its own shader program: how the program is built, what reaches
 * the renderer, when it is rebuilt, and what happens when the shader cannot be read. The renderer
 * keeps a log of program events and a record of drawn quads. A typical test creates a sprite from
 * the "face" frame, adds it to the scene, steps the headless loop and compares both. Events pile
 * up until cleared, so tests clear them just before the action they measure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiFixture.h"
#include "eng/EventDispatcher.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Renderer.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TextureCache.h"
#include "gui/GreyScaleSprite.h"

namespace shader_test {
namespace {

// Inside this namespace the fixture hides the global class of the same name, so that class has to
// be written as ::ShaderSprite.
class ShaderSprite : public gui_test::GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        eng::Texture2D* t = eng::TextureCache::getInstance()->addImage("gui/face60.png");
        ASSERT_NE(t, nullptr);
        eng::SpriteFrameCache::getInstance()->addSpriteFrame(eng::SpriteFrame::create(t), "face");
        // Drops events left over from the set-up, so that a test's first events() call sees only
        // what its own sprite caused.
        renderer().clearProgramEvents();
    }
    static eng::Renderer& renderer() { return eng::Director::getInstance()->getRenderer(); }
    // Keeps only the events of the grey scale program, in the order they happened, so other
    // programs cannot disturb the comparisons.
    static std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const auto& e : renderer().programEvents())
            if (e.program == GreyScaleSprite::kShaderFile) out.push_back(e.event);
        return out;
    }
    static void comeToForeground() {
        eng::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(::ShaderSprite::kForegroundEvent);
    }
};

// The order matters: in GL an attribute binding takes effect at the next link, and uniform
// locations exist only once the program is linked.
const std::vector<std::string> kBuild = {"compile", "bind a_position 0", "bind a_color 1", "bind a_texCoord 2", "link",
                                         "uniforms"};

} // namespace


TEST_F(ShaderSprite, ProgramIsBuiltWithTheStandardBindings) {
    GreyScaleSprite* s = GreyScaleSprite::createSpriteFrame("face");
    ASSERT_NE(s, nullptr);
    // Compared before any step, so the build must happen during creation and not at the first
    // draw.
    EXPECT_EQ(events(), kBuild);
    ASSERT_NE(s->getProgram(), nullptr);
    scene->addChild(s);
    eng::headless::step();
    EXPECT_EQ(s->getProgram()->getReferenceCount(), 1u);  // the sprite holds the only reference
    EXPECT_NE(s->getProgram()->getFragmentSource().find("gl_FragColor"), std::string::npos);
    EXPECT_EQ(s->getContentSize(), eng::Size(60, 60));
}

TEST_F(ShaderSprite, DrawsOneBatchOfFourVerticesWithItsProgram) {
    GreyScaleSprite* s = GreyScaleSprite::createSpriteFrame("face");
    // The position is the sprite's centre: a 60 by 60 sprite at (200, 100) starts at 200 - 30 =
    // 170 and 100 - 30 = 70, the rectangle expected below.
    s->setPosition(200, 100);
    s->setOpacity(128);
    scene->addChild(s);
    // Removes the build events of the creation, leaving only the "use" of the one draw.
    renderer().clearProgramEvents();
    eng::headless::step();
    EXPECT_EQ(renderer().getDrawnBatches(), 1u);
    EXPECT_EQ(renderer().getDrawnVertices(), 4u);
    auto quads = renderer().recordsOfKind(eng::DrawRecord::Kind::Quad);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0]->program, GreyScaleSprite::kShaderFile);
    EXPECT_TRUE(quads[0]->what.ends_with("gui/face60.png"));
    // Same place, size and opacity as the plain sprite would have.
    EXPECT_EQ(quads[0]->worldRect, eng::Rect(170, 70, 60, 60));
    EXPECT_EQ(quads[0]->color.a, 128);
    EXPECT_EQ(events(), std::vector<std::string>{"use"});
}

TEST_F(ShaderSprite, ForegroundRebuildsTheProgramWhileTheSpriteLives) {
    GreyScaleSprite* s = GreyScaleSprite::createSpriteFrame("face");
    scene->addChild(s);
    eng::headless::step();
    renderer().clearProgramEvents();
    // A GL context can be lost while an Android app is in the background, and its programs with
    // it, so the event has to run the whole build again.
    comeToForeground();
    EXPECT_EQ(events(), kBuild);
    eng::headless::step();
    auto quads = renderer().recordsOfKind(eng::DrawRecord::Kind::Quad);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0]->program, GreyScaleSprite::kShaderFile);

    s->removeFromParent();
    eng::headless::step();
    // Proves that the sprite was destroyed and not merely detached; otherwise the silence checked
    // below would say nothing about the listener's lifetime.
    EXPECT_EQ(eng::Ref::liveByClass().count(typeid(GreyScaleSprite).name()), 0u);
    renderer().clearProgramEvents();
    comeToForeground();  // the listener went with the sprite
    EXPECT_TRUE(events().empty());
}

TEST_F(ShaderSprite, WithoutAUsableShaderItDrawsAsAPlainSprite) {
    struct Case {
        const char* what;
        std::string frame;
        bool sprite;
        bool effect;
    };
    const Case cases[] = {
        {"an unknown frame name gives null", "nothing", false, false},
        {"an unreadable shader draws plain", "face", true, false},
    };
    eng::FileUtils::getInstance()->setSearchPaths({VELMORA_FIXTURES "/anim/"});  // holds no shaders
    // The frame is registered again over a 40 by 40 image given by name and size, so the drawable
    // case does not depend on a picture in the new search path.
    eng::TextureCache::getInstance()->registerImage("plain.png", 40, 40);
    eng::SpriteFrameCache::getInstance()->addSpriteFrame(
        eng::SpriteFrame::create(eng::TextureCache::getInstance()->addImage("plain.png")), "face");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the count below covers one sprite: its creation and its
        // second attempt together log a single line.
        eng::LogCapture log;
        GreyScaleSprite* s = GreyScaleSprite::createSpriteFrame(c.frame);
        ASSERT_EQ(s != nullptr, c.sprite);
        if (!s) continue;
        EXPECT_EQ(s->getProgram(), nullptr);
        scene->addChild(s);
        comeToForeground();  // tries again, without a second line
        EXPECT_EQ(log.count("cannot read shader"), 1u);
        eng::headless::step();
        // The sprite must still appear, as one quad; only its program differs.
        auto quads = renderer().recordsOfKind(eng::DrawRecord::Kind::Quad);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0]->program, "");
        // Takes this sprite out of the scene, so that a case added after it would still find
        // exactly one quad.
        s->removeFromParent();
    }
}

TEST_F(ShaderSprite, PendingGLErrorIsLoggedWithTheStep) {
    eng::LogCapture log;
    // create() does not build the program, which leaves room to inject the error between creation
    // and initShader.
    GreyScaleSprite* s = GreyScaleSprite::create();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getProgram(), nullptr);  // no program until initShader
    s->setSpriteFrame("face");
    // The error is already pending when the build starts; it has to be logged, yet the program
    // must still be built and linked.
    renderer().injectError(0x0502);
    s->initShader();
    EXPECT_TRUE(log.contains("GL error 0x0502 in "));
    EXPECT_TRUE(log.contains(" initShader "));
    ASSERT_NE(s->getProgram(), nullptr);  // nothing else happens
    EXPECT_TRUE(s->getProgram()->isLinked());
}


#ifdef VELMORA_PLACEHOLDERS
// The client's own shader file (written by scripts/placeholders) is found and used.
TEST_F(ShaderSprite, ClientsOwnShaderIsReadFromTheResources) {
    // Two folders are needed: the shader comes from the placeholders, while the second one holds
    // the fixtures' gui files.
    eng::FileUtils::getInstance()->setSearchPaths({VELMORA_PLACEHOLDERS, VELMORA_FIXTURES "/gui/"});
    GreyScaleSprite* s = GreyScaleSprite::createSpriteFrame("face");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->getProgram(), nullptr);
    EXPECT_NE(s->getProgram()->getFragmentSource().find("0.587"), std::string::npos);
}
#endif

} // namespace shader_test
