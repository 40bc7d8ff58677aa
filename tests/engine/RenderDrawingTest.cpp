/*
 * Runs small scenes headlessly and checks what the recording renderer noted for the last frame. A
 * test places nodes in a scene, steps a frame, and then looks up records by node or by kind. The
 * visit queues commands, which run afterwards in order of global z; CommandNode and ScissorNode
 * use that queue to draw and to switch state from closures. The later tests also cover reused
 * records, the lifetime of queued nodes, and the renderer's GL-style calls for programs, vertex
 * data and errors.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "eng/ClippingNode.h"
#include "eng/Director.h"
#include "eng/DrawNode.h"
#include "eng/Headless.h"
#include "eng/Label.h"
#include "eng/LayerColor.h"
#include "eng/Log.h"
#include "eng/Renderer.h"
#include "eng/Scene.h"
#include "eng/ShaderProgram.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrame.h"
#include "eng/TextureCache.h"
#include "eng/View.h"
#include "support/SceneFixtures.h"

using namespace eng;

namespace {
using fixtures::runScene;
// One recorder serves all tests, so anything that lasts beyond a frame, such as program events,
// may have been left by an earlier test.
Renderer& rec() { return fixtures::recorder(); }

// Queues one custom command per visit, the way game nodes do.
struct CommandNode : Node {
    // Must be set before the node is drawn, since calling an empty function throws. It is looked
    // up when the command runs, not when it is queued.
    std::function<void(Renderer&, const AffineTransform&)> body;
    void draw(Renderer& r, const AffineTransform& mv) override {
        // The matrix is captured by value, because the command runs after draw has returned.
        r.addCustomCommand(this, getGlobalZOrder(), mv, [this, &r, mv] { body(r, mv); });
    }
    static CommandNode* make() { return makeAutoreleased<CommandNode>(); }
};

// Switches the scissor on around its children and off afterwards, without restoring
// an enclosing one.
struct ScissorNode : Node {
    Rect clip;
    // Puts one command before the children's and one after them. With equal global z the stable
    // order keeps the children in between; a child with another global z would be sorted out of
    // the bracket.
    void visit(Renderer& r, const AffineTransform& parentToWorld, uint8_t opacity) override {
        View* view = Director::getInstance()->getView();
        // The closure gets its own copy of the rectangle and so does not read the node when it
        // runs.
        Rect c = clip;
        r.addCustomCommand(this, getGlobalZOrder(), parentToWorld, [view, c] {
            view->enableScissor(true);
            view->setScissorInPoints(c.origin.x, c.origin.y, c.size.width, c.size.height);
        });
        Node::visit(r, parentToWorld, opacity);
        r.addCustomCommand(this, getGlobalZOrder(), parentToWorld, [view] { view->enableScissor(false); });
    }
    static ScissorNode* make() { return makeAutoreleased<ScissorNode>(); }
};
} // namespace

// Commands with equal global z keep the order in which the nodes were visited, which a sort that
// is not stable could break.
TEST(CustomCommands, RunAfterTheVisitStablySortedByGlobalZ) {
    Scene* scene = runScene();
    std::vector<std::string> order;
    struct Case {
        const char* name;
        float z;
    } cases[] = {{"a", 2}, {"b", 1}, {"c", 1}, {"d", -1}, {"e", 1}};
    std::vector<CommandNode*> nodes;
    for (const auto& c : cases) {
        CommandNode* n = CommandNode::make();
        n->setGlobalZOrder(c.z);
        // Copied into the closure, which runs long after this loop has moved on.
        std::string name = c.name;
        n->body = [&order, name](Renderer&, const AffineTransform&) { order.push_back(name); };
        scene->addChild(n);
        nodes.push_back(n);
    }
    // A change made inside a command shows at the next visit.
    nodes[0]->body = [&order, n = nodes[0]](Renderer&, const AffineTransform&) {
        order.push_back("a");
        // The command is already running, so the first frame still lists a; the second visit skips
        // the hidden node.
        n->setVisible(false);
    };
    headless::step();
    // By z: d at -1, then b, c and e at 1 in the order they were added, then a at 2.
    EXPECT_EQ(order, (std::vector<std::string>{"d", "b", "c", "e", "a"}));
    EXPECT_EQ(rec().recordsOfKind(DrawRecord::Kind::Custom).size(), 5u);
    order.clear();
    headless::step();
    EXPECT_EQ(order, (std::vector<std::string>{"d", "b", "c", "e"}));
}

// The node's model-view is in place when its command starts, so plain local coordinates are
// enough. Loading another matrix must be wrapped in push and pop, or the draws after it would use
// the wrong one.
TEST(CustomCommands, DrawThroughTheMatrixStackWithTheNodesModelView) {
    Scene* scene = runScene();
    CommandNode* n = CommandNode::make();
    n->setPosition(100, 200);
    n->setScale(2);
    n->body = [](Renderer& r, const AffineTransform& mv) {
        r.drawSolidRect({0, 0}, {10, 5}, Color4B(0, 0, 0, 0));
        r.pushMatrix();
        // With the identity loaded, the line's points are already world coordinates and are
        // recorded unchanged.
        r.loadMatrix(AffineTransform::identity());
        r.drawLine({1, 1}, {4, 5}, Color4B(255, 0, 0, 128), 5);
        r.popMatrix();
        r.drawSolidRect({0, 0}, {1, 1}, Color4B(9, 9, 9, 9));
    };
    scene->addChild(n);
    headless::step();
    auto fills = rec().recordsOfKind(DrawRecord::Kind::Fill);
    ASSERT_EQ(fills.size(), 2u);
    // Position (100, 200) and scale 2 turn the 10 by 5 rectangle into 20 by 10.
    EXPECT_EQ(fills[0]->worldRect, Rect(100, 200, 20, 10)) << "filled also at alpha 0";
    EXPECT_EQ(fills[0]->color.a, 0);
    EXPECT_EQ(fills[1]->worldRect, Rect(100, 200, 2, 2)) << "pop restored the model-view";
    EXPECT_EQ(fills[0]->node, n);
    auto lines = rec().recordsOfKind(DrawRecord::Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->points, (std::vector<Vec2>{{1, 1}, {4, 5}}));
    EXPECT_EQ(lines[0]->lineWidth, 5);
    EXPECT_EQ(lines[0]->color, Color4B(255, 0, 0, 128));
}

// The commands run in this order: outer on, inner on, first sprite, inner off, second sprite,
// outer off, third sprite. Inner off switches the scissor off altogether, so the second sprite is
// drawn unclipped although it lies inside the outer node.
TEST(Scissor, ClipsExactlyTheDrawsBetweenOnAndOffWithoutRestoringAnEnclosingOne) {
    Scene* scene = runScene();
    TextureCache::getInstance()->registerImage("fill.png", 200, 20);
    ScissorNode* outer = ScissorNode::make();
    outer->clip = Rect(0, 0, 500, 500);
    ScissorNode* clip = ScissorNode::make();
    clip->clip = Rect(10, 10, 100, 20);
    Sprite* inside = Sprite::create("fill.png");
    Sprite* after = Sprite::create("fill.png");
    Sprite* outside = Sprite::create("fill.png");
    clip->addChild(inside);
    outer->addChild(clip);
    outer->addChild(after);
    scene->addChild(outer);
    scene->addChild(outside);
    headless::step();

    const DrawRecord* in = rec().recordsOfNode(inside)[0];
    EXPECT_TRUE(in->scissorOn);
    EXPECT_EQ(in->scissor, Rect(10, 10, 100, 20));
    const DrawRecord* af = rec().recordsOfNode(after)[0];
    EXPECT_FALSE(af->scissorOn) << "the enclosing scissor is not restored";
    EXPECT_FALSE(rec().recordsOfNode(outside)[0]->scissorOn);

    auto changes = rec().recordsOfKind(DrawRecord::Kind::Scissor);
    // Three changes from four commands: when the outer node switches off, the scissor is off
    // already and nothing is recorded.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0]->scissor, Rect(0, 0, 500, 500));
    EXPECT_EQ(changes[1]->scissor, Rect(10, 10, 100, 20));
    EXPECT_FALSE(changes[2]->scissorOn);
    EXPECT_FALSE(Director::getInstance()->getView()->isScissorEnabled());
}

TEST(ClippingNode, InvertedCircleStencilDarkensAllButTheSpotlight) {
    Scene* scene = runScene();
    const float r = 30;
    // Held by the test because it serves as the stencil of two clipping nodes in turn and must
    // survive the removal of the first.
    RefPtr<DrawNode> circle(DrawNode::create());
    std::vector<Vec2> pts;
    // 200 steps of a two-hundredth of a full turn each, so the points close the circle once.
    for (int i = 0; i < 200; ++i) pts.push_back({std::cos(i * 0.03141593f) * r, std::sin(i * 0.03141593f) * r});
    circle->drawPolygon(pts.data(), 200, Color4F(1, 0, 0, 1), 0, Color4F());
    circle->setPosition(400, 300);

    // Inverted hides what lies inside the stencil and shows the rest; not inverted does the
    // opposite.
    struct Case {
        bool inverted;
        bool centreShows, farShows;
    } cases[] = {{true, false, true}, {false, true, false}};
    for (const auto& c : cases) {
        ClippingNode* clip = ClippingNode::create(circle.get());
        clip->setInverted(c.inverted);
        LayerColor* mask = LayerColor::create(Color4B(0, 0, 0, 110));
        clip->addChild(mask);
        scene->addChild(clip);
        headless::step();

        auto stencil = rec().recordsOfKind(DrawRecord::Kind::Stencil);
        ASSERT_EQ(stencil.size(), 1u);
        EXPECT_EQ(stencil[0]->node, circle.get());
        EXPECT_EQ(stencil[0]->points.size(), 200u);
        // The first point is at angle 0: 400 for the position plus the radius of 30.
        EXPECT_NEAR(stencil[0]->points[0].x, 430, 1e-3) << "world space";
        EXPECT_EQ(rec().recordsOfKind(DrawRecord::Kind::Polygon).size(), 0u) << "the stencil is never shown";
        ASSERT_EQ(rec().stencils().size(), 1u);
        EXPECT_EQ(rec().stencils()[0].inverted, c.inverted);

        auto fill = rec().recordsOfNode(mask);
        ASSERT_EQ(fill.size(), 1u);
        // An index into the list of stencils: the mask was drawn under the first and only one.
        ASSERT_EQ(fill[0]->stencil, 0);
        EXPECT_EQ(rec().passesStencils(*fill[0], {400, 300}), c.centreShows);
        // Probes one unit on either side of the edge, at 429 and 431. The polygon has a corner at
        // 430 in this direction, so the flat sides between corners play no part.
        EXPECT_EQ(rec().passesStencils(*fill[0], {400 + r - 1, 300}), c.centreShows);
        EXPECT_EQ(rec().passesStencils(*fill[0], {400 + r + 1, 300}), c.farShows);
        EXPECT_EQ(rec().passesStencils(*fill[0], {10, 10}), c.farShows);
        // Taken out before the next case, which expects a single stencil in its frame.
        clip->removeFromParent();
    }
    headless::step();
    EXPECT_TRUE(rec().stencils().empty());
}

TEST(DrawNode, RecordsPolygonsWithBordersLinesAndClears) {
    Scene* scene = runScene();
    DrawNode* d = DrawNode::create();
    Vec2 tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    d->drawPolygon(tri, 3, Color4F(0, 1, 0, 1), 2, Color4F(0, 0, 1, 1));
    // Recorded as a polygon too, so it becomes the second entry below.
    d->drawSolidRect({0, 0}, {4, 4}, Color4F(1, 1, 1, 0.5f));
    d->drawSegment({0, 0}, {5, 5}, 1.5f, Color4F(1, 0, 0, 1));
    {
        LogCapture logs;
        // Two points make no polygon: the call logs one line and adds no shape, which is why two
        // polygons are still expected below.
        d->drawPolygon(tri, 2, Color4F(), 0, Color4F());
        EXPECT_EQ(logs.lines().size(), 1u);
    }
    d->setPosition(50, 60);
    d->setOpacity(128);
    scene->addChild(d);
    headless::step();
    auto polys = rec().recordsOfKind(DrawRecord::Kind::Polygon);
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_EQ(polys[0]->worldRect, Rect(50, 60, 10, 10));
    // The node's opacity scales the alpha of each shape: 1 becomes 128, and the half-transparent
    // rectangle comes out at 64.
    EXPECT_EQ(polys[0]->color, Color4B(0, 255, 0, 128));
    EXPECT_EQ(polys[0]->borderColor, Color4B(0, 0, 255, 128));
    EXPECT_EQ(polys[0]->lineWidth, 2);
    EXPECT_EQ(polys[1]->color.a, 64);
    auto lines = rec().recordsOfKind(DrawRecord::Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    // The segment is given a radius of 1.5, and the recorded width is twice that.
    EXPECT_EQ(lines[0]->lineWidth, 3);
    // Shapes stay in the node from frame to frame until they are cleared, so the next frame has
    // nothing to record for it.
    d->clear();
    headless::step();
    EXPECT_TRUE(rec().recordsOfNode(d).empty());
}

// Records reuse the buffers of earlier frames' records: nothing of those may show.
TEST(DrawRecords, ALaterFramesRecordsCarryNothingOfTheRecordsBeforeThem) {
    Scene* scene = runScene();
    // Names this long do not fit the inline buffer of the common string implementations, so the
    // records hold text in allocated memory.
    TextureCache::getInstance()->registerImage("pictures/a_long_enough_picture_name.png", 64, 32);
    RefPtr<ShaderProgram> grey(ShaderProgram::create(ShaderProgram::standardVertexShader(), "grey", "shaders/grey.fsh"));
    ASSERT_TRUE(grey);
    std::vector<Sprite*> sprites;
    for (int i = 0; i < 4; ++i) {
        Texture2D* t = TextureCache::getInstance()->addImage("pictures/a_long_enough_picture_name.png");
        ASSERT_NE(t, nullptr);
        SpriteFrame* f = SpriteFrame::create(t, Rect(4, 2, 20, 10), true, Vec2(), Size(20, 10));
        f->setName("frames/a_long_enough_frame_name.png");
        Sprite* s = Sprite::createWithSpriteFrame(f);
        s->setFlippedX(true);
        s->setProgram(grey.get());
        scene->addChild(s);
        sprites.push_back(s);
    }
    headless::step();
    // As many records as the later frames need, so each of those can take over a used one.
    ASSERT_EQ(rec().recordsOfKind(DrawRecord::Kind::Quad).size(), 4u);
    // Without the sprites nothing in the next frames has a reason to set a frame name, a program
    // or a flip.
    for (Sprite* s : sprites) s->removeFromParent();
    Label* text = Label::createWithSystemFont("hi", "FZHei-B01S", 20);
    scene->addChild(text);
    DrawNode* d = DrawNode::create();
    d->drawSegment({0, 0}, {5, 5}, 1, Color4F(1, 0, 0, 1));
    scene->addChild(d);
    CommandNode* c = CommandNode::make();
    c->body = [](Renderer& r, const AffineTransform&) { r.drawSolidRect({0, 0}, {3, 3}, Color4B(1, 2, 3, 4)); };
    scene->addChild(c);
    // From the second round on, the records may also come from this same scene and not just from
    // the sprites.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        headless::step();
        ASSERT_EQ(rec().records().size(), 4u);  // text, line, the command and its fill
        for (const DrawRecord& r : rec().records()) {
            SCOPED_TRACE(static_cast<int>(r.kind));
            EXPECT_EQ(r.frame, "");
            EXPECT_EQ(r.program, "");
            EXPECT_EQ(r.texRect, Rect());
            EXPECT_FALSE(r.flipX);
            EXPECT_FALSE(r.rotated);
            EXPECT_EQ(r.what, r.kind == DrawRecord::Kind::Text ? "hi" : "");
        }
        auto texts = rec().recordsOfKind(DrawRecord::Kind::Text);
        ASSERT_EQ(texts.size(), 1u);
        // A text has no points, so anything here would come from an earlier quad or line.
        EXPECT_TRUE(texts[0]->points.empty());
        auto lines = rec().recordsOfKind(DrawRecord::Kind::Line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->points.size(), 2u);
        auto fills = rec().recordsOfKind(DrawRecord::Kind::Fill);
        ASSERT_EQ(fills.size(), 1u);
        // The four corners of the rectangle, with nothing added from a longer or older list.
        EXPECT_EQ(fills[0]->points.size(), 4u);
        EXPECT_EQ(fills[0]->color, Color4B(1, 2, 3, 4));
    }
}

// A command queued by a node that goes away before the queue reaches it still runs on a
// live node.
TEST(CustomCommands, ANodeRemovedBeforeItsCommandRunsStaysAliveUntilThen) {
    Scene* scene = runScene();
    int alive = 0;
    // Counts its living instances through a pointer to the test's variable, so the count can be
    // read after the node is gone.
    struct Counted : CommandNode {
        int* alive;
        explicit Counted(int* a) : alive(a) { ++*alive; }
        ~Counted() override { --*alive; }
    };
    auto* late = makeAutoreleased<Counted>(&alive);
    // Sorts its command behind that of the other node, which stays at the default, whatever the
    // order in which they were added.
    late->setGlobalZOrder(5);
    late->setPosition(7, 8);
    std::vector<float> seen;
    // Reads the node when the command runs, so the node has to be alive at that moment.
    late->body = [&seen, late](Renderer&, const AffineTransform&) { seen.push_back(late->getPositionX()); };
    CommandNode* early = CommandNode::make();
    // Does nothing in the first frame, but has to be set, as an empty function would throw when
    // called.
    early->body = [](Renderer&, const AffineTransform&) {};
    scene->addChild(late);
    scene->addChild(early);
    headless::step();  // from here on only its parent holds it
    // The first frame already ran the command once; only the second is of interest.
    seen.clear();
    // The scene held the last reference outside the queue. The command of the removed node is
    // still waiting, so the queue itself has to keep the node until it has run.
    early->body = [late](Renderer&, const AffineTransform&) { late->removeFromParent(); };
    headless::step();
    EXPECT_EQ(seen, std::vector<float>{7});
    EXPECT_EQ(alive, 0) << "gone once its command has run";
}

TEST(GLFacade, ShaderSpriteDrawsItsQuadWithItsProgramAndCountsStatistics) {
    Scene* scene = runScene();
    TextureCache::getInstance()->registerImage("icon.png", 40, 20);
    Renderer& gl = rec();
    // Drops the events of earlier tests, since the whole list is compared below.
    gl.clearProgramEvents();
    RefPtr<ShaderProgram> p(ShaderProgram::create(ShaderProgram::standardVertexShader(), "grey", "shaders/grey.fsh"));
    ASSERT_TRUE(p);
    // The bindings come before the link, because in GL an attribute location takes effect when the
    // program is next linked.
    p->bindAttribLocation(ShaderProgram::kAttribNamePosition, ShaderProgram::kAttribPosition);
    p->bindAttribLocation(ShaderProgram::kAttribNameColor, ShaderProgram::kAttribColor);
    p->bindAttribLocation(ShaderProgram::kAttribNameTexCoord, ShaderProgram::kAttribTexCoord);
    EXPECT_TRUE(p->link());
    p->updateUniforms();
    std::vector<std::string> events;
    for (const auto& e : gl.programEvents()) events.push_back(e.program + ": " + e.event);
    EXPECT_EQ(events, (std::vector<std::string>{"shaders/grey.fsh: compile", "shaders/grey.fsh: bind a_position 0",
                                                "shaders/grey.fsh: bind a_color 1", "shaders/grey.fsh: bind a_texCoord 2",
                                                "shaders/grey.fsh: link", "shaders/grey.fsh: uniforms"}));

    // Replaces the sprite's own drawing with a custom command that feeds the quad to the renderer
    // by hand, as GL code would.
    struct GreySprite : Sprite {
        void draw(Renderer& r, const AffineTransform& mv) override {
            r.addCustomCommand(this, getGlobalZOrder(), mv, [this, &r, mv] {
                getProgram()->use();
                getProgram()->setUniformsForBuiltins(mv);
                // A bit mask: 1, 2 and 4 enable attributes 0, 1 and 2, the places bound above for
                // position, colour and texture coordinate.
                r.enableVertexAttribs(7);
                r.setBlendFunc(getBlendFunc());
                r.bindTexture(getTexture());
                const SpriteQuad& q = getQuad();
                // The three attributes share this base and differ by their offset within a vertex.
                // The addresses point into the sprite's own quad, so it must stay as it is until
                // the draw call below.
                const auto* base = reinterpret_cast<const uint8_t*>(&q.bl);
                r.vertexAttribPointer(0, 3, Renderer::kFloat, false, sizeof(SpriteVertex), base);
                r.vertexAttribPointer(2, 2, Renderer::kFloat, false, sizeof(SpriteVertex), base + offsetof(SpriteVertex, u));
                // Colour is four bytes per vertex, normalised, so that 255 stands for 1.
                r.vertexAttribPointer(1, 4, Renderer::kUnsignedByte, true, sizeof(SpriteVertex),
                                      base + offsetof(SpriteVertex, color));
                // Four vertices in sequence from the first corner, drawn as a strip of two
                // triangles.
                r.drawArrays(Renderer::kTriangleStrip, 0, 4);
                // Drawing by hand reports its own statistics: one batch and four vertices, which
                // is what the counters must show below.
                r.addDrawnBatches(1);
                r.addDrawnVertices(4);
            });
        }
    };
    auto* s = makeAutoreleased<GreySprite>();
    ASSERT_TRUE(s->initWithFile("icon.png"));
    s->setProgram(p.get());
    s->setPosition(100, 100);
    s->setOpacity(77);
    scene->addChild(s);
    headless::step();
    auto quads = gl.recordsOfKind(DrawRecord::Kind::Quad);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0]->program, "shaders/grey.fsh");
    EXPECT_EQ(quads[0]->what, "icon.png");
    // A 40 by 20 image centred on (100, 100) starts at (80, 90).
    EXPECT_EQ(quads[0]->worldRect, Rect(80, 90, 40, 20)) << "keeps the frame's size and position";
    EXPECT_EQ(quads[0]->color.a, 77);
    EXPECT_EQ(quads[0]->node, s);
    EXPECT_EQ(gl.getDrawnBatches(), 1u);
    EXPECT_EQ(gl.getDrawnVertices(), 4u);
}

TEST(GLFacade, ReportsPendingErrorsInTheFixedLine) {
    Renderer& gl = rec();
    LogCapture logs;
    // With no error pending the check returns false and logs nothing, so the single line counted
    // below comes from the injected one.
    EXPECT_FALSE(gl.checkError("ShaderSprite.cpp", "initShader", 12));
    gl.injectError(0x0501);
    EXPECT_TRUE(gl.checkError("ShaderSprite.cpp", "initShader", 12));
    EXPECT_FALSE(gl.checkError("ShaderSprite.cpp", "initShader", 13)) << "reading clears it";
    ASSERT_EQ(logs.lines().size(), 1u);
    EXPECT_EQ(logs.lines()[0], "GL error 0x0501 in ShaderSprite.cpp initShader 12");
    // The draw is refused and leaves an error behind, which getError then returns.
    gl.drawArrays(Renderer::kTriangleStrip, 0, 4);  // no program, no vertices
    EXPECT_EQ(gl.getError(), 0x0502u);
    // An empty source gives no program: the result is null, and the failure adds the second log
    // line.
    EXPECT_EQ(ShaderProgram::create(ShaderProgram::standardVertexShader(), "", "empty.fsh"), nullptr);
    EXPECT_EQ(logs.lines().size(), 2u);
}
