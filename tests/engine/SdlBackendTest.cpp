// The windowed backend, offscreen: SDL's dummy video and audio drivers and the software
// renderer, so it runs without a display or a sound card.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "eng/Application.h"
#include "eng/AudioEngine.h"
#include "eng/ClippingNode.h"
#include "eng/Color4F.h"
#include "eng/Director.h"
#include "eng/DrawNode.h"
#include "eng/IMEDispatcher.h"
#include "eng/IMEKeyboardListener.h"
#include "eng/Headless.h"
#include "eng/Label.h"
#include "eng/LayerColor.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/MenuItemSprite.h"
#include "eng/Renderer.h"
#include "eng/Scale9Sprite.h"
#include "eng/Scene.h"
#include "eng/ScrollView.h"
#include "eng/SdlAudio.h"
#include "eng/SdlBackend.h"
#include "eng/SdlRenderer.h"
#include "eng/ShaderProgram.h"
#include "eng/Sprite.h"
#include "eng/TempRoots.h"
#include "eng/TextField.h"
#include "eng/View.h"
#include "support/SdlFrame.h"

namespace {

using eng::Vec2;
using namespace sdltest;

// The message box test looks for exactly this fill in the frame's pixels, with the numbers written
// out there again, so both must change together.
constexpr SDL_Color kBoxFill{0, 0, 160, 255};
constexpr SDL_Color kBoxBorder{90, 90, 255, 255};

// A flat picture with a border, written as a real PNG into the resources.
void writePicture(eng::TempRoots& roots, const std::string& name, int w, int h, SDL_Color fill, SDL_Color border) {
    std::string path = roots.addResource(name);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    // ASSERT macros need a function returning void, and a failure leaves this helper but not the
    // test that called it.
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, border.r, border.g, border.b, border.a));
    // Leaves a border three pixels wide on each side, so width and height must both be more than
    // 6.
    SDL_Rect inner{3, 3, w - 6, h - 6};
    SDL_FillRect(s, &inner, SDL_MapRGBA(s->format, fill.r, fill.g, fill.b, fill.a));
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

// What the message box fixture is made of, with its buttons' presses counted.
struct MessageBox {
    eng::Scale9Sprite* box = nullptr;
    eng::Label* title = nullptr;
    eng::Label* body = nullptr;
    eng::MenuItemSprite* ok = nullptr;
    eng::MenuItemSprite* cancel = nullptr;
    // The buttons' callbacks hold references to these counters, so the struct must outlive any
    // press and must not be copied or moved after it is built.
    int okPressed = 0, cancelPressed = 0;
};

// A message box as the server's windows show one: a nine-slice frame, two runs of
// Chinese text in two colours, and two buttons in a menu.
void buildMessageBox(eng::TempRoots& roots, MessageBox& mb) {
    // The pictures have to exist before the sprites below are created from them by name.
    writePicture(roots, "gui/frame_1.png", 60, 60, kBoxFill, kBoxBorder);
    writePicture(roots, "gui/nbtn_blue.png", 120, 46, {0, 140, 0, 255}, {90, 230, 90, 255});
    writePicture(roots, "gui/nbtn_yellow.png", 120, 46, {150, 150, 0, 255}, {230, 230, 90, 255});
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);

    mb.box = eng::Scale9Sprite::create("gui/frame_1.png");
    ASSERT_NE(mb.box, nullptr);
    mb.box->setPreferredSize(eng::Size(480, 240));
    mb.box->setPosition(480, 270);
    scene->addChild(mb.box);

    mb.title = eng::Label::createWithSystemFont("网络断开，", "FZHei-B01S", 28);
    mb.title->setTextColor(eng::Color4B(255, 255, 0, 255));
    // Anchored at the middle of its left edge, so the position is where the text starts and the
    // next run can be placed by adding this one's width.
    mb.title->setAnchorPoint(Vec2(0, 0.5f));
    mb.title->setPosition(270, 330);
    scene->addChild(mb.title);
    mb.body = eng::Label::createWithSystemFont("游戏将退出!", "fonts/FZHei-B01S.ttf", 28);
    mb.body->setTextColor(eng::Color4B(255, 0, 255, 255));
    mb.body->setAnchorPoint(Vec2(0, 0.5f));
    // Starts exactly where the title ends; the rendering test relies on this when it compares the
    // bounds of the two colours.
    mb.body->setPosition(270 + mb.title->getContentSize().width, 330);
    scene->addChild(mb.body);

    // The callback captures a reference to the caller's int, not to the parameter, so it stays
    // valid after this helper returns.
    auto button = [&](int& counter) {
        return eng::MenuItemSprite::create(eng::Sprite::create("gui/nbtn_blue.png"),
                                           eng::Sprite::create("gui/nbtn_yellow.png"),
                                           [&counter](eng::Ref*) { ++counter; });
    };
    mb.ok = button(mb.okPressed);
    mb.cancel = button(mb.cancelPressed);
    // Positions are relative to the menu at (480, 200), which puts the buttons at (390, 200) and
    // (570, 200) in design points. The click tests press there.
    mb.ok->setPosition(-90, 0);
    mb.cancel->setPosition(90, 0);
    eng::Menu* menu = eng::Menu::create({mb.ok, mb.cancel});
    menu->setPosition(480, 200);
    scene->addChild(menu);
}


// Queues a window event; the backend sees it at the next pumpEvents. The two numbers carry the new
// width and height for a size change, and the other events leave them at zero.
void pushWindow(Uint8 event, int w = 0, int h = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.data1 = w;
    e.window.data2 = h;
    push(e);
}

// Typed text and compositions use different members of SDL's event union, so the type decides
// which buffer is filled. Text longer than the event's fixed buffer is cut, with its terminator
// kept.
void pushText(Uint32 type, const char* text) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT) SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    else SDL_strlcpy(e.edit.text, text, sizeof e.edit.text);
    push(e);
}

// Sends the press alone, with no release and no scancode; the key symbol is what the event
// carries.
void pushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    push(e);
}

// Gives each test its own offscreen backend and its own resource folders. The backend is destroyed
// in TearDown, before the members go, so it doesn't outlive the resources it draws from.
class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the backend is created, because SDL reads the variable when it opens
        // its audio. The last argument replaces a value already in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        eng::SdlBackend::Options o;
        o.offscreen = true;
        backend_ = eng::SdlBackend::create(o);
        ASSERT_NE(backend_, nullptr);
    }
    void TearDown() override { backend_.reset(); }

    // The reference is good only as long as the current backend_; a test that replaces the backend
    // must ask again.
    eng::SdlRenderer& renderer() { return *backend_->renderer(); }

    eng::TempRoots roots_;
    std::unique_ptr<eng::SdlBackend> backend_;
};

// The box's nine patches together, in frame pixels.
SDL_Rect boxPixels(const eng::Renderer& r, const eng::Node* box) {
    eng::Rect u;
    bool first = true;
    for (const eng::DrawRecord* rec : r.recordsOfNode(box)) {
        // The first patch starts the union, so the default rectangle u begins with has no part in
        // the result.
        u = first ? rec->worldRect : u.unionWith(rec->worldRect);
        first = false;
    }
    // Design points count y upward and pixels count it downward, so the top left corner in pixels
    // comes from the smallest x and the largest y.
    SDL_Point a = pixelOf({u.minX(), u.maxY()}), b = pixelOf({u.maxX(), u.minY()});
    return SDL_Rect{a.x, a.y, b.x - a.x, b.y - a.y};
}

TEST_F(SdlBackendTest, MessageBoxRendersWithItsChineseTextInsideTheBox) {
    MessageBox mb;
    buildMessageBox(roots_, mb);
    eng::headless::stepFrames(2);
    eng::SdlBackend::Pixels px = backend_->readPixels();
    ASSERT_EQ(px.width, 960);
    ASSERT_EQ(px.height, 540);

    SDL_Rect box = boxPixels(renderer(), mb.box);
    EXPECT_EQ(box.w, 480);
    EXPECT_EQ(box.h, 240);
    Found fill = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r == 0 && g == 0 && b == 160; });
    // The box is 480 x 240 = 115200 pixels; the bound of 60000 leaves room for the border, the
    // text and the buttons that cover some of the fill.
    EXPECT_GT(fill.count, 400 * 150) << "the box's centre is not drawn";
    EXPECT_TRUE(inside(fill.bounds, box));

    // The text colours are matched by ranges because smoothed glyph edges blend with the box
    // behind them, while the flat fill can be matched exactly.
    Found yellow = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 200 && b < 80; });
    Found magenta = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g < 80 && b > 200; });
    for (const Found* text : {&yellow, &magenta}) {
        EXPECT_GT(text->count, 100) << "a run of text is missing";
        EXPECT_TRUE(inside(text->bounds, box)) << "text outside the box";
    }
    // The first run ends where the second begins.
    EXPECT_LT(yellow.bounds.x + yellow.bounds.w, magenta.bounds.x + 4);
    Found buttons = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r == 0 && g == 140 && b == 0; });
    // Each button's fill is 114 x 40 inside its border, 9120 pixels for the two, so 7000 can't be
    // reached by one button alone.
    EXPECT_GT(buttons.count, 2 * 100 * 35);

    // Reads the screenshot back through SDL_image, which proves that the file is a picture that
    // decodes at the frame's size and not merely that something was written.
    std::string file = roots_.root() + "box.png";
    ASSERT_TRUE(backend_->saveScreenshot(file));
    SDL_Surface* back = IMG_Load(file.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->w, 960);
    EXPECT_EQ(back->h, 540);
    SDL_FreeSurface(back);
}

TEST_F(SdlBackendTest, RecordsTheSameRectanglesAsTheHeadlessBackend) {
    MessageBox mb;
    buildMessageBox(roots_, mb);
    eng::headless::step();
    struct Seen {
        eng::DrawRecord::Kind kind;
        const eng::Node* node;
        eng::Rect rect;
        std::string what;
    };
    // Copies what it needs out of the records, because the renderer that holds them is replaced
    // before the two lists are compared.
    auto seen = [] {
        std::vector<Seen> out;
        for (const eng::DrawRecord& r : eng::Director::getInstance()->getRenderer().records())
            out.push_back({r.kind, r.node, r.worldRect, r.what});
        return out;
    };
    std::vector<Seen> windowed = seen();
    // Nine patches of the box, two labels and two buttons: at least 13 records. Without this bound
    // two empty lists would compare as equal.
    ASSERT_GE(windowed.size(), 9u + 2u + 2u);
    // Swaps the renderer under the same running scene, so the node pointers in the two lists can
    // be compared directly.
    eng::Director::getInstance()->setRenderer(std::make_unique<eng::Renderer>());
    eng::headless::step();
    std::vector<Seen> headless = seen();
    // Has to be an ASSERT, since the loop below uses one index for both lists.
    ASSERT_EQ(headless.size(), windowed.size());
    for (size_t i = 0; i < headless.size(); ++i) {
        EXPECT_EQ(headless[i].kind, windowed[i].kind) << i;
        EXPECT_EQ(headless[i].node, windowed[i].node) << i;
        EXPECT_EQ(headless[i].rect, windowed[i].rect) << i;
        EXPECT_EQ(headless[i].what, windowed[i].what) << i;
    }
}

TEST_F(SdlBackendTest, MouseClickRunsTheButtonUnderItThroughTouchDispatch) {
    struct Case {
        const char* name;
        int frameW, frameH;
        Vec2 press, release;  // design points
        int ok, cancel;
    };
    // Points are in design coordinates for every frame size, so the 1280 x 800 case checks that
    // pixels are turned back into the right design point. A press counts only if the release is on
    // the button too.
    const Case cases[] = {
        {"click on ok", 960, 540, {390, 200}, {390, 200}, 1, 0},
        {"click on cancel", 960, 540, {570, 205}, {572, 203}, 0, 1},
        {"click on the box between them", 960, 540, {480, 300}, {480, 300}, 0, 0},
        {"press on ok, release away", 960, 540, {390, 200}, {800, 500}, 0, 0},
        {"click on ok in a larger window", 1280, 800, {390, 200}, {390, 200}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's backend is 960 x 540 and its resources are shared, so each case drops the
        // old scene and builds its own folders, backend and message box.
        eng::Director::getInstance()->reset();
        eng::TempRoots roots;
        // Assigning alone would create the new backend while the old one still lived, and the old
        // one's destructor, which puts the headless renderer and audio back, would then run after
        // the new one was set up.
        backend_.reset();
        eng::SdlBackend::Options o;
        o.offscreen = true;
        o.width = c.frameW;
        o.height = c.frameH;
        backend_ = eng::SdlBackend::create(o);
        ASSERT_NE(backend_, nullptr);
        MessageBox mb;
        buildMessageBox(roots, mb);
        eng::headless::step();
        pushMouse(SDL_MOUSEBUTTONDOWN, pixelOf(c.press));
        // A stop halfway makes the pointer travel like a real drag. In the release away case this
        // point is already off the button.
        pushMouse(SDL_MOUSEMOTION, pixelOf((c.press + c.release) * 0.5f));
        pushMouse(SDL_MOUSEMOTION, pixelOf(c.release));
        pushMouse(SDL_MOUSEBUTTONUP, pixelOf(c.release));
        backend_->pumpEvents();
        eng::headless::step();
        EXPECT_EQ(mb.okPressed, c.ok);
        EXPECT_EQ(mb.cancelPressed, c.cancel);
        // The release must end the touch even when no button was run, or the next press would meet
        // one that is still active.
        EXPECT_EQ(eng::Director::getInstance()->getEventDispatcher()->activeTouchCount(), 0u);
    }
}

// Records keyboard notices in order, marking those whose final keyboard area isn't zero. The test
// expects no mark, since a hardware keyboard covers nothing of the window. No call registers it:
// constructing it is enough to be notified, so it must exist before the field is attached.
struct NoticeLog : eng::IMEKeyboardListener {
    std::vector<std::string> seen;
    void note(const char* what, const eng::KeyboardInfo& i) {
        seen.push_back(std::string(what) + (i.end.size.width == 0 && i.end.size.height == 0 ? "" : " covering"));
    }
    void keyboardWillShow(const eng::KeyboardInfo& i) override { note("will show", i); }
    void keyboardDidShow(const eng::KeyboardInfo& i) override { note("did show", i); }
    void keyboardWillHide(const eng::KeyboardInfo& i) override { note("will hide", i); }
    void keyboardDidHide(const eng::KeyboardInfo& i) override { note("did hide", i); }
};

TEST_F(SdlBackendTest, KeyboardTextCompositionAndBackspaceReachTheAttachedField) {
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    eng::TextField* field = eng::TextField::create("说点什么", "FZHei-B01S", 20, eng::Size(300, 30));
    field->setPosition(100, 100);
    scene->addChild(field);
    NoticeLog notices;
    field->attachWithIME();
    backend_->pumpEvents();
    EXPECT_TRUE(SDL_IsTextInputActive());
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"will show", "did show"}));

    struct Step {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        void (*push)();
        const char* text;
        const char* composing;
    };
    // The steps build on one another and can't be reordered: each row gives the field's text and
    // the composition after all the steps so far. Committing 你好 after "ab" gives "ab你好", and one
    // backspace then removes the three UTF-8 bytes of 好 together.
    const Step steps[] = {
        {"typed text", [] { pushText(SDL_TEXTINPUT, "ab"); }, "ab", ""},
        {"a composition stays out of the field", [] { pushText(SDL_TEXTEDITING, "ni"); }, "ab", "ni"},
        {"the composition grows", [] { pushText(SDL_TEXTEDITING, "nihao"); }, "ab", "nihao"},
        {"backspace inside a composition is the input method's", [] { pushKey(SDLK_BACKSPACE); }, "ab", "nihao"},
        {"the committed composition arrives", [] { pushText(SDL_TEXTINPUT, "你好"); }, "ab你好", ""},
        {"backspace deletes one whole character", [] { pushKey(SDLK_BACKSPACE); }, "ab你", ""},
        {"and again", [] { pushKey(SDLK_BACKSPACE); }, "ab", ""},
        {"then one byte-sized one", [] { pushKey(SDLK_BACKSPACE); }, "a", ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.push();
        backend_->pumpEvents();
        EXPECT_EQ(field->getString(), s.text);
        // The unfinished composition is kept by the renderer, apart from the field's string, and
        // is empty again once text is committed.
        EXPECT_EQ(renderer().getComposition(), s.composing);
    }
    // The composition is drawn: a frame with one renders without trouble and records
    // the field as before.
    pushText(SDL_TEXTEDITING, "zhong");
    backend_->pumpEvents();
    eng::headless::step();
    // The record still holds the field's own text "a", without the composition drawn beside it.
    EXPECT_NE(renderer().findByText("a"), nullptr);
    pushText(SDL_TEXTEDITING, "");  // the composition given up
    // Return ends the editing: it adds nothing to the text, detaches the field, stops SDL's text
    // input and brings the two hide notices.
    pushKey(SDLK_RETURN);
    backend_->pumpEvents();
    EXPECT_EQ(field->getString(), "a");
    EXPECT_EQ(eng::IMEDispatcher::getInstance()->getAttachedField(), nullptr);
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_EQ(renderer().getComposition(), "");
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"will show", "did show", "will hide", "did hide"}));

    // Detached: keys go nowhere.
    pushText(SDL_TEXTINPUT, "x");
    backend_->pumpEvents();
    EXPECT_EQ(field->getString(), "a");
}

TEST_F(SdlBackendTest, CompositionInAnEmptyFieldTakesThePlaceOfItsPlaceholder) {
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    eng::TextField* field = eng::TextField::create("说点什么说点什么", "FZHei-B01S", 20, eng::Size(300, 30));
    // White, so that the placeholder passes the brightness test below; a dim one would count as
    // missing.
    field->setPlaceholderColor(eng::Color4B(255, 255, 255, 255));
    field->setPosition(100, 100);
    scene->addChild(field);
    field->attachWithIME();
    backend_->pumpEvents();
    // Renders a frame and finds its bright pixels. The field is the one thing in the scene, so
    // their bounds are those of the text it shows.
    auto lit = [&] {
        eng::headless::step();
        return findPixels(backend_->readPixels(), [](uint8_t r, uint8_t g, uint8_t b) { return r + g + b > 300; });
    };
    Found placeholder = lit();
    // Eight characters at size 20 are about 160 wide and a single "n" is far below 40, so the two
    // bounds can't both be met by the same text.
    ASSERT_GT(placeholder.bounds.w, 120) << "the placeholder is missing";
    pushText(SDL_TEXTEDITING, "n");
    backend_->pumpEvents();
    Found composing = lit();
    EXPECT_GT(composing.count, 0) << "the composition is missing";
    EXPECT_LT(composing.bounds.w, 40) << "the composition is drawn over the placeholder";
}

TEST_F(SdlBackendTest, ResizedFrameKeepsTheDesignWidth) {
    eng::Director::getInstance()->getView()->setDesignResolutionSize(960, 540, eng::View::Policy::FixedWidth);
    struct Case {
        int w, h;
        float designH, scale;
    };
    // The scale is the frame's width over 960, and the design height is the frame's height divided
    // by it: 1280 / 960 = 4/3 gives 800 / (4/3) = 600, and 480 / 960 = 0.5 gives 320 / 0.5 = 640.
    for (const Case& c : {Case{1280, 800, 600, 4.0f / 3}, Case{1280, 720, 540, 4.0f / 3}, Case{480, 320, 640, 0.5f}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        pushWindow(SDL_WINDOWEVENT_SIZE_CHANGED, c.w, c.h);
        backend_->pumpEvents();
        const eng::View* v = eng::Director::getInstance()->getView();
        EXPECT_EQ(v->getDesignResolutionSize(), eng::Size(960, c.designH));
        // Compared with a tolerance, as 4/3 has no exact float value.
        EXPECT_FLOAT_EQ(v->getScaleX(), c.scale);
        eng::headless::step();
        eng::SdlBackend::Pixels px = backend_->readPixels();
        EXPECT_EQ(px.width, c.w);
        EXPECT_EQ(px.height, c.h);
    }
}

TEST_F(SdlBackendTest, MinimiseAndRestoreDriveBackgroundAndForeground) {
    // Notes the order of the two calls. Constructing it makes it the application instance, as the
    // assertion after it checks, so it must exist before the events are pumped.
    struct App : eng::Application {
        std::vector<std::string> calls;
        bool applicationDidFinishLaunching() override { return true; }
        void applicationDidEnterBackground() override { calls.push_back("background"); }
        void applicationWillEnterForeground() override { calls.push_back("foreground"); }
    } app;
    ASSERT_EQ(eng::Application::getInstance(), &app);
    pushWindow(SDL_WINDOWEVENT_MINIMIZED);
    // A second minimise while already in the background must not be reported again; the expected
    // list has a single entry for it.
    pushWindow(SDL_WINDOWEVENT_MINIMIZED);
    pushWindow(SDL_WINDOWEVENT_RESTORED);
    pushWindow(SDL_WINDOWEVENT_SHOWN);  // already in the foreground: nothing more
    backend_->pumpEvents();
    EXPECT_EQ(app.calls, (std::vector<std::string>{"background", "foreground"}));
}

TEST_F(SdlBackendTest, LayersLinesAndTheGuideHoleAreDrawn) {
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    // The guide's overlay: a dimmed layer everywhere but a hole over what to touch.
    eng::DrawNode* hole = eng::DrawNode::create();
    hole->drawSolidRect(Vec2(400, 200), Vec2(560, 300), eng::Color4F(1, 1, 1, 1));
    eng::ClippingNode* clip = eng::ClippingNode::create(hole);
    // Inverted, the clip draws its child everywhere except over the stencil's shape.
    clip->setInverted(true);
    clip->addChild(eng::LayerColor::create(eng::Color4B(0, 0, 0, 128)));
    // Added before the clip, so the grey layer lies underneath and gets dimmed.
    scene->addChild(eng::LayerColor::create(eng::Color4B(200, 200, 200, 255)));
    scene->addChild(clip);
    eng::DrawNode* lines = eng::DrawNode::create();
    lines->drawSegment(Vec2(100, 500), Vec2(300, 500), 2, eng::Color4F(1, 0, 0, 1));
    scene->addChild(lines);
    eng::headless::step();
    eng::SdlBackend::Pixels px = backend_->readPixels();
    auto rgb = [&](Vec2 p) {
        SDL_Point q = pixelOf(p);
        // Pixels are packed as RGBA with alpha in the lowest byte; the shift drops it and leaves
        // 0xRRGGBB.
        return px.at(q.x, q.y) >> 8;
    };
    // Checks the three channels one by one and lets each be off by 2, for the rounding of the
    // blend.
    auto near = [](uint32_t c, int grey) {
        for (int s : {16, 8, 0})
            if (std::abs(int((c >> s) & 0xFF) - grey) > 2) return false;
        return true;
    };
    EXPECT_TRUE(near(rgb({480, 250}), 200)) << "the hole shows the layer below undimmed";
    // Black at alpha 128 over 200 leaves 200 * (1 - 128 / 255), about 99.6.
    EXPECT_TRUE(near(rgb({100, 100}), 100)) << "around the hole the layer is dimmed";
    EXPECT_EQ(rgb({200, 500}), 0xFF0000u) << "the segment is missing";
}

TEST_F(SdlBackendTest, StencilOfOverlappingShapesDrawsEachPixelOnce) {
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    eng::DrawNode* shapes = eng::DrawNode::create();
    shapes->drawSolidRect(Vec2(100, 100), Vec2(300, 300), eng::Color4F(1, 1, 1, 1));
    shapes->drawSolidRect(Vec2(200, 200), Vec2(400, 400), eng::Color4F(1, 1, 1, 1));
    eng::ClippingNode* clip = eng::ClippingNode::create(shapes);
    // Half transparent on purpose: an opaque layer would look the same whether it was blended once
    // or twice.
    clip->addChild(eng::LayerColor::create(eng::Color4B(255, 255, 255, 128)));
    scene->addChild(clip);
    eng::headless::step();
    eng::SdlBackend::Pixels px = backend_->readPixels();
    auto rgbAt = [&](Vec2 p) {
        SDL_Point q = pixelOf(p);
        return px.at(q.x, q.y) >> 8;
    };
    // Takes a point under the first shape alone as the reference, so the test needs no exact blend
    // result. (350, 350) lies under the second shape alone and (250, 250) under both.
    uint32_t once = rgbAt({150, 150});
    EXPECT_NE(once, 0u) << "the translucent layer is missing";
    EXPECT_EQ(rgbAt({350, 350}), once);
    EXPECT_EQ(rgbAt({250, 250}), once) << "where the shapes overlap the layer is blended twice";
    EXPECT_EQ(rgbAt({50, 50}), 0u);
}

TEST_F(SdlBackendTest, NestedScrollViewsClipToTheirIntersectionAndRestoreTheEnclosingClip) {
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    eng::ScrollView* outer = eng::ScrollView::create(eng::Size(400, 300));
    outer->setPosition(100, 100);
    eng::ScrollView* inner = eng::ScrollView::create(eng::Size(100, 100));
    inner->setPosition(50, 50);
    eng::LayerColor* red = eng::LayerColor::create(eng::Color4B(255, 0, 0, 255));
    inner->getContainer()->addChild(red);
    outer->getContainer()->addChild(eng::LayerColor::create(eng::Color4B(0, 255, 0, 255)), 0);
    outer->getContainer()->addChild(inner, 1);
    // Drawn after the inner view: the outer view's clip is back in force.
    eng::DrawNode* after = eng::DrawNode::create();
    // In design points this covers x 400 to 550 and y 150 to 350. The outer view ends at x = 500,
    // so (420, 200) must be blue and (520, 200) must stay black.
    after->drawSolidRect(Vec2(300, 50), Vec2(450, 250), eng::Color4F(0, 0, 1, 1));
    outer->getContainer()->addChild(after, 2);
    scene->addChild(outer);
    eng::headless::step();

    // at(0) throws if the red layer left no record, which fails the test instead of reading past
    // the end.
    const eng::DrawRecord* redFill = renderer().recordsOfNode(red).at(0);
    EXPECT_TRUE(redFill->scissorOn);
    // The inner view is at (50, 50) inside the outer one at (100, 100), so its corner is at (150,
    // 150). It lies wholly within the outer view, and the intersection is its full 100 x 100.
    EXPECT_EQ(redFill->scissor, eng::Rect(150, 150, 100, 100));
    eng::SdlBackend::Pixels px = backend_->readPixels();
    struct Case {
        const char* name;
        Vec2 at;
        uint32_t rgba;
    };
    const Case cases[] = {
        {"inside the inner view", {175, 175}, 0xFF0000FFu},
        {"inside the outer view only", {300, 300}, 0x00FF00FFu},
        {"outside both", {50, 50}, 0x000000FFu},
        {"drawn after the inner view, inside the outer", {420, 200}, 0x0000FFFFu},
        {"drawn after the inner view, outside the outer", {520, 200}, 0x000000FFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Point p = pixelOf(c.at);
        EXPECT_EQ(px.at(p.x, p.y), c.rgba);
    }
}

TEST_F(SdlBackendTest, SpriteWithAProgramOfItsOwnIsDrawnInGrey) {
    // Border and fill are the same colour, so any pixel of the picture can be sampled.
    writePicture(roots_, "gui/lock.png", 40, 40, {200, 40, 40, 255}, {200, 40, 40, 255});
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    eng::Sprite* plain = eng::Sprite::create("gui/lock.png");
    eng::Sprite* grey = eng::Sprite::create("gui/lock.png");
    grey->setProgram(eng::ShaderProgram::create(eng::ShaderProgram::standardVertexShader(), "void main() {}",
                                                "shaders/greyScale.fsh"));
    plain->setPosition(100, 100);
    grey->setPosition(200, 100);
    scene->addChild(plain);
    scene->addChild(grey);
    eng::headless::step();
    eng::SdlBackend::Pixels px = backend_->readPixels();
    SDL_Point a = pixelOf({100, 100}), b = pixelOf({200, 100});
    // This is 200, 40, 40 with full alpha: the sprite without a program keeps its colours although
    // it shares the picture with the grey one.
    EXPECT_EQ(px.at(a.x, a.y), 0xC82828FFu);
    uint32_t g = px.at(b.x, b.y);
    // Grey means that red, green and blue are equal. How they are weighted isn't checked, only
    // that the result isn't black.
    EXPECT_EQ(g >> 24, (g >> 16) & 0xFF);
    EXPECT_EQ(g >> 24, (g >> 8) & 0xFF);
    EXPECT_NE(g >> 24, 0u);
}

TEST_F(SdlBackendTest, ExtremeTextSizesFromMarkupAreDrawnWithinLimits) {
    struct Case {
        const char* name;
        float size;
        int outline;
        bool clamped;
    };
    // As floats both large sizes are 2^31, since 2147483647 can't be held exactly and rounds up.
    // That is one more than a 32-bit int can hold, so a size must be limited before it is
    // converted.
    const Case cases[] = {
        {"ordinary text and outline", 28, 2, false},
        {"an outline of 100000", 28, 100000, true},
        {"an outline of 2^31 - 1", 28, 2147483647, true},
        {"a size of 2^31", 2147483648.0f, 0, true},
        {"a size and an outline of 2^31 - 1", 2147483647.0f, 2147483647, true},
    };
    constexpr int kMaxOutline = 32;  // pixels
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Scene* scene = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(scene);
        eng::Label* label = eng::Label::createWithSystemFont("边框", "FZHei-B01S", c.size);
        ASSERT_NE(label, nullptr);
        label->setTextColor(eng::Color4B(255, 255, 255, 255));
        label->enableOutline(eng::Color4B(255, 0, 0, 255), c.outline);
        label->setPosition(480, 270);
        scene->addChild(label);
        // Made anew in each pass, after the label is set up, so it counts only this case's lines.
        eng::LogCapture log;
        eng::headless::stepFrames(3);
        // Three frames are drawn but one line is expected, so a limited request must be remembered
        // and not logged on each frame.
        EXPECT_EQ(log.count("drawn at size"), c.clamped ? 1u : 0u) << "once per request";
        if (c.size > 100) continue;  // its lines lie far outside the frame
        eng::SdlBackend::Pixels px = backend_->readPixels();
        Found white = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 200 && b > 200; });
        Found red = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g < 60 && b < 60; });
        ASSERT_GT(white.count, 50) << "the text is missing";
        ASSERT_GT(red.count, 50) << "the outline is missing";
        // The white text's bounds grown by 34 pixels on each side, the limit of 32 plus 2 to
        // spare. Text from x = 450 and 56 wide, for example, allows red from 416 to 540.
        SDL_Rect around{white.bounds.x - kMaxOutline - 2, white.bounds.y - kMaxOutline - 2,
                        white.bounds.w + 2 * kMaxOutline + 4, white.bounds.h + 2 * kMaxOutline + 4};
        EXPECT_TRUE(inside(red.bounds, around)) << "the outline spreads past its limit";
    }
}

TEST_F(SdlBackendTest, PictureThatCannotBeDecodedIsLoggedOnceAndSkipped) {
    std::string path = roots_.addResource("gui/broken.png");
    // A valid header the cache can size the picture from, but no pixels behind it.
    {
        std::vector<uint8_t> head = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                     0, 0, 0, 16, 0, 0, 0, 16, 8, 6, 0, 0, 0, 0, 0, 0, 0};
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(head.data(), 1, head.size(), f);
        std::fclose(f);
    }
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    // In place before the sprites are created, because the missing picture is logged by the
    // factory and not by drawing.
    eng::LogCapture log;
    eng::Sprite* s = eng::Sprite::create("gui/broken.png");
    // Creating the sprite succeeds even though the pixels can't be decoded; the failure shows up
    // when it is drawn. A file that doesn't exist gives null at once.
    ASSERT_NE(s, nullptr);
    scene->addChild(s);
    EXPECT_EQ(eng::Sprite::create("gui/missing.png"), nullptr);
    eng::headless::stepFrames(3);
    // One line after three frames: the failed decode is remembered and not tried and logged again
    // on each frame.
    EXPECT_EQ(log.count("cannot decode picture"), 1u);
    EXPECT_EQ(log.count("missing.png"), 1u);
}

// A short mono 8-bit WAV of silence.
std::string silentWav() {
    std::string wav = "RIFF";
    // Writes the lowest byte first, as WAV files need, whatever the byte order of the machine.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // Samples of 8 bits are unsigned, so silence is the middle value 0x80 and not zero. At 8000
    // samples a second this lasts one second.
    std::string data(8000, char(0x80));
    // The size after RIFF counts everything that follows it: 4 for WAVE, 24 for the format chunk,
    // 8 for the data chunk's header and then the samples, so 36 + 8000 = 8036 here.
    wav += u32(36 + uint32_t(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(8000) + u16(1) +
           u16(8) + "data" + u32(uint32_t(data.size())) + data;
    return wav;
}

TEST_F(SdlBackendTest, MusicAndEffectsPlayThroughTheMixer) {
    ASSERT_TRUE(backend_->hasAudio());
    roots_.addResource("music/bg.wav", silentWav());
    roots_.addResource("music/hit.wav", silentWav());
    eng::AudioEngine* audio = eng::AudioEngine::getInstance();
    // The cast gives null if the engine still has another audio backend, so the assertion below
    // proves that the windowed one was installed.
    auto* mixer = dynamic_cast<eng::SdlAudio*>(&audio->getBackend());
    ASSERT_NE(mixer, nullptr);

    audio->playBackgroundMusic("music/bg.wav", true);
    EXPECT_TRUE(mixer->isMusicPlaying());
    audio->pauseBackgroundMusic();
    EXPECT_TRUE(mixer->isMusicPaused());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(mixer->isMusicPlaying());
    audio->stopBackgroundMusic();
    EXPECT_FALSE(mixer->isMusicPlaying());
    // Stopping must clear the paused state as well as the playing one.
    EXPECT_FALSE(mixer->isMusicPaused());

    audio->setEffectsVolume(0.5f);
    // Effects are numbered from 1 in the order they are played.
    EXPECT_EQ(audio->playEffect("music/hit.wav"), 1u);
    EXPECT_EQ(audio->playEffect("music/hit.wav", false, 1, -1, 0.5f), 2u);
    // Both plays used the same file, which is loaded once and shared.
    EXPECT_EQ(mixer->cachedEffectCount(), 1u);
}

TEST_F(SdlBackendTest, EffectsVolumeScalesEachPlayingEffectByItsOwnGain) {
    ASSERT_TRUE(backend_->hasAudio());
    roots_.addResource("music/hit.wav", silentWav());
    eng::AudioEngine* audio = eng::AudioEngine::getInstance();
    // Looping, so both still play when the volume changes.
    audio->playEffect("music/hit.wav", true, 1, 0, 1.0f);
    audio->playEffect("music/hit.wav", true, 1, 0, 0.5f);
    auto volumes = [] {
        std::vector<int> out;
        // Passing -1 asks SDL_mixer for the number of channels, and below for a channel's volume,
        // without changing either.
        for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
            if (Mix_Playing(ch)) out.push_back(Mix_Volume(ch, -1));
        return out;
    };
    // A channel's volume is the effects volume times the effect's own gain, times MIX_MAX_VOLUME,
    // which is 128: first 128 and 64, then 64 and 32 at half volume.
    EXPECT_EQ(volumes(), (std::vector<int>{MIX_MAX_VOLUME, MIX_MAX_VOLUME / 2}));
    audio->setEffectsVolume(0.5f);
    EXPECT_EQ(volumes(), (std::vector<int>{MIX_MAX_VOLUME / 2, MIX_MAX_VOLUME / 4}));
    audio->setEffectsVolume(1.0f);
    // Back to the first values, which shows that each gain is kept by itself and not worked out
    // from the lowered channel volume.
    EXPECT_EQ(volumes(), (std::vector<int>{MIX_MAX_VOLUME, MIX_MAX_VOLUME / 2}));
}

TEST_F(SdlBackendTest, DestroyingTheBackendPutsTheHeadlessSeamsBack) {
    // TearDown resets the pointer again, which does nothing once it is empty.
    backend_.reset();
    eng::Renderer& r = eng::Director::getInstance()->getRenderer();
    // A cast of a pointer gives null on a mismatch, where a cast of the reference would throw.
    EXPECT_EQ(dynamic_cast<eng::SdlRenderer*>(&r), nullptr);
    EXPECT_NE(eng::AudioEngine::getInstance()->getRecorder(), nullptr);
}

// A plain TEST without the fixture, since it needs a backend that asks for a real window and it
// changes the environment the whole process shares.
TEST(SdlBackendWindow, UnreachableDisplayGivesNoWindowAndALogLine) {
    struct Saved {
        std::string name;
        // Tells a variable that was not set from one set to an empty string, so each is put back
        // as it was.
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    // No message bus either: libdbus keeps a buffer of a bus it reached past SDL_Quit.
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS",
                            "DBUS_SYSTEM_BUS_ADDRESS"}) {
        const char* v = std::getenv(var);
        // The value is copied before unsetenv, as the pointer from getenv need not stay valid
        // after the environment changes.
        saved.push_back({var, v ? std::optional<std::string>(v) : std::nullopt});
        unsetenv(var);
    }
    setenv("DISPLAY", ":4242", 1);  // no X server there
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-bus", 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velmora-bus", 1);
    eng::LogCapture log;
    eng::SdlBackend::Options o;
    // Leaves audio out, so the window is what decides whether creation fails.
    o.audio = false;
    EXPECT_EQ(eng::SdlBackend::create(o), nullptr) << "SDL fell back to a driver that shows nothing";
    EXPECT_EQ(log.count("no display"), 1u);
    // The checks above are EXPECTs, so this loop runs even if they fail and later tests get their
    // environment back.
    for (const Saved& s : saved) {
        if (s.value) setenv(s.name.c_str(), s.value->c_str(), 1);
        else unsetenv(s.name.c_str());
    }
}

} // namespace

// A nine-slice of a picture whose width is not a multiple of three has its slices meet at
// fractional pixels; stretched wide, it is still drawn without a gap between them.
TEST_F(SdlBackendTest, StretchedNineSliceWithFractionalInsetsLeavesNoGapBetweenItsSlices) {
    writePicture(roots_, "bar.png", 200, 40, kBoxFill, kBoxBorder);
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    // The picture is 200 wide, so a third of it is about 66.67 pixels. The cases add odd widths
    // and fractional positions, which move the joins to different fractions of a pixel.
    struct Case {
        float width, x;
    } cases[] = {{760, 100}, {628, 50.5f}, {301, 7.25f}};
    float y = 60;
    for (const Case& c : cases) {
        eng::Scale9Sprite* bar = eng::Scale9Sprite::create("bar.png");
        ASSERT_NE(bar, nullptr);
        bar->setAnchorPoint(Vec2(0, 0));
        bar->setContentSize(eng::Size(c.width, 40));
        bar->setPosition(Vec2(c.x, y));
        scene->addChild(bar);
        // The bars are 40 high and 100 apart, so they can't overlap.
        y += 100;
    }
    eng::headless::stepFrames(2);
    eng::SdlBackend::Pixels px = backend_->readPixels();
    // Starts again from the first bar's y, so the loop below visits the same rows in the same
    // order.
    y = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Along the middle row every pixel from a little inside one end to the other is the fill.
        SDL_Point row = pixelOf({0, y + 20});
        int gaps = 0;
        // Begins and ends 4 pixels inside the bar, past its 3 pixel border: 104 to 855 for the
        // first case. The design x is used directly as a pixel column, which works because the
        // default frame is 960 x 540 like the design.
        for (int x = static_cast<int>(c.x) + 4; x < static_cast<int>(c.x + c.width) - 4; ++x) {
            uint32_t v = px.at(x, row.y);
            // The casts keep the lowest byte after each shift, which takes red, green and blue out
            // of the packed value. Any other colour, even a slightly blended one, counts as a gap.
            gaps += !(uint8_t(v >> 24) == kBoxFill.r && uint8_t(v >> 16) == kBoxFill.g && uint8_t(v >> 8) == kBoxFill.b);
        }
        EXPECT_EQ(gaps, 0);
        y += 100;
    }
}
