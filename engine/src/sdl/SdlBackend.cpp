/*
 * Runs the engine on SDL, either in a window or on an offscreen surface. create() starts the
 * libraries, then installs a renderer, font metrics and optional audio into the engine's
 * singletons, and the destructor takes them out again. Each frame() turns SDL events into touches,
 * typing and background changes, steps the Director and presents the result. Pointer positions go
 * from window coordinates to frame pixels to design units, and the on-screen keyboard state
 * follows whichever text field is attached.
 */
#include "eng/SdlBackend.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "eng/Application.h"
#include "eng/AudioEngine.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/FreeTypeFontMetrics.h"
#include "eng/IMEDispatcher.h"
#include "eng/Log.h"
#include "eng/SdlAudio.h"
#include "eng/SdlRenderer.h"
#include "eng/TextField.h"
#include "eng/View.h"

namespace eng {
namespace {
// A frame larger than this on a side is refused (a broken window manager's resize).
constexpr int kMaxFrameSide = 16384;
enum TouchKind { kBegan, kMoved, kEnded, kCancelled };
} // namespace

// Owns the SDL objects and records which libraries were started, so that a create() that gives up
// halfway undoes just what it had done. A set surface means offscreen mode; otherwise the window
// is used.
struct SdlBackend::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* surface = nullptr;  // offscreen frame
    bool ttf = false, img = false;
    Uint32 subsystems = 0;

    ~Impl() {
        // The renderer goes before the surface or window it draws on, and the libraries go after
        // the objects made with them.
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
        if (window) SDL_DestroyWindow(window);
        if (img) IMG_Quit();
        if (ttf) TTF_Quit();
        if (subsystems) SDL_QuitSubSystem(subsystems);
        // SDL's own connections (the session bus its video drivers open) go only with
        // SDL_Quit; nothing else in the process uses SDL once the last subsystem is down.
        if (subsystems && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

    // Builds the new surface and renderer completely before touching the old pair, so a failure
    // leaves the current frame usable.
    bool makeOffscreen(int w, int h) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        if (!s) {
            log("SdlBackend: cannot make a %dx%d frame: %s", w, h, SDL_GetError());
            return false;
        }
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
        if (!r) {
            log("SdlBackend: no software renderer: %s", SDL_GetError());
            SDL_FreeSurface(s);
            return false;
        }
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
        surface = s;
        renderer = r;
        return true;
    }

    // The frame in pixels, which may be larger than the window on a high-density screen.
    void outputSize(int& w, int& h) const {
        if (surface) {
            w = surface->w;
            h = surface->h;
        } else if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) {
            SDL_GetWindowSize(window, &w, &h);
        }
    }

    // Window coordinates to frame pixels.
    void toFrame(int x, int y, float& px, float& py) const {
        px = float(x);
        py = float(y);
        if (!window) return;
        int ww = 0, wh = 0, fw = 0, fh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        outputSize(fw, fh);
        if (ww > 0 && wh > 0) {
            // With an 800x600 window and a 1600x1200 output, the point (100, 50) becomes (200,
            // 100). Offscreen there is no window, and the coordinates already are pixels.
            px = float(x) * float(fw) / float(ww);
            py = float(y) * float(fh) / float(wh);
        }
    }
};

uint32_t SdlBackend::Pixels::at(int x, int y) const {
    // Also covers an empty Pixels, whose width and height are 0. Otherwise the result is packed as
    // 0xRRGGBBAA, so opaque red reads FF0000FF.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

namespace {

// Where the display cannot be reached SDL quietly falls back to a driver that shows
// nothing; a window nobody can see is no window, unless SDL_VIDEODRIVER asked for it.
bool windowDriver() {
    // Must run after the video subsystem has started, since the driver is chosen there.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    bool invisible = driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
    if (invisible && !(asked && *asked)) {
        log("SdlBackend: no display to open a window on (SDL chose its %s video driver)", driver);
        return false;
    }
    return true;
}

} // namespace

SdlBackend::SdlBackend(const Options& options) : options_(options), impl_(std::make_unique<Impl>()) {}

std::unique_ptr<SdlBackend> SdlBackend::create(const Options& options) {
    if (options.width <= 0 || options.height <= 0 || options.width > kMaxFrameSide || options.height > kMaxFrameSide) {
        log("SdlBackend: refused frame size %dx%d", options.width, options.height);
        return nullptr;
    }
    // From here on an early return destroys b, and Impl releases what has been started so far.
    std::unique_ptr<SdlBackend> b(new SdlBackend(options));
    Impl& m = *b->impl_;
    // The host handles its own signals; SDL would turn them into quit events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    // Override priority beats an SDL_VIDEODRIVER set in the environment, so offscreen mode never
    // opens a display.
    if (options.offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log("SdlBackend: SDL video did not start: %s", SDL_GetError());
        return nullptr;
    }
    // Set only after success: the destructor quits exactly the subsystems recorded here.
    m.subsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    if (!options.offscreen && !windowDriver()) return nullptr;
    if (TTF_Init() != 0) {
        log("SdlBackend: SDL_ttf did not start: %s", TTF_GetError());
        return nullptr;
    }
    m.ttf = true;
    int imgFlags = IMG_INIT_PNG | IMG_INIT_JPG;
    // A missing image format is logged but does not stop the start; pictures of that kind will
    // fail to decode one by one.
    if ((IMG_Init(imgFlags) & imgFlags) != imgFlags) log("SdlBackend: SDL_image lacks PNG or JPEG: %s", IMG_GetError());
    m.img = true;

    if (options.offscreen) {
        if (!m.makeOffscreen(options.width, options.height)) return nullptr;
    } else {
        m.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                    options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!m.window) {
            log("SdlBackend: cannot open a window: %s", SDL_GetError());
            return nullptr;
        }
        m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        // Falls back to software drawing where no accelerated renderer can be made.
        if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
        if (!m.renderer) {
            log("SdlBackend: no renderer for the window: %s", SDL_GetError());
            return nullptr;
        }
    }
    // SDL starts with text input on; it follows the attached field instead.
    SDL_StopTextInput();

    // Sound is optional: a failure here leaves the backend running without it. audio_ tells the
    // destructor whether there is a backend of ours to remove.
    if (options.audio) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            m.subsystems |= SDL_INIT_AUDIO;
            if (auto audio = SdlAudio::create()) {
                AudioEngine::getInstance()->setBackend(std::move(audio));
                b->audio_ = true;
            }
        } else {
            log("SdlBackend: no sound: %s", SDL_GetError());
        }
    }

    auto r = std::make_unique<SdlRenderer>(m.renderer);
    // The plain pointer is taken before ownership moves to the Director; renderer() later compares
    // it with what the Director holds.
    b->installed_ = r.get();
    Director::getInstance()->setRenderer(std::move(r));
    if (auto metrics = FreeTypeFontMetrics::create()) FontMetrics::install(std::move(metrics));
    int w = 0, h = 0;
    // Asks for the real output, which can differ from the requested size on a high-density screen.
    m.outputSize(w, h);
    Director::getInstance()->getView()->setFrameSize(float(w), float(h));
    return b;
}

SdlBackend::~SdlBackend() {
    // The seams go back to the headless backend before SDL goes away.
    if (renderer()) Director::getInstance()->setRenderer(std::make_unique<Renderer>());
    FontMetrics::install(nullptr);
    if (audio_) AudioEngine::getInstance()->setBackend(nullptr);
    if (keyboardField_) SDL_StopTextInput();
}

// The Director owns the renderer and may have been given another one since. Comparing addresses
// gives null in that case, so callers must check the result and installed_ is not dereferenced
// after its object is gone.
SdlRenderer* SdlBackend::renderer() const {
    if (!installed_ || &Director::getInstance()->getRenderer() != installed_) return nullptr;
    return installed_;
}

void SdlBackend::resize(int w, int h) {
    if (w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide) {
        log("SdlBackend: refused frame size %dx%d", w, h);
        return;
    }
    if (options_.offscreen) {
        if (!impl_->makeOffscreen(w, h)) return;
        if (SdlRenderer* r = renderer()) r->setTarget(impl_->renderer);
    } else {
        // The arguments were the window's size; they are overwritten with the output size in
        // pixels, which is what the View needs.
        impl_->outputSize(w, h);
    }
    Director::getInstance()->getView()->setFrameSize(float(w), float(h));
}

// The mouse acts as a single finger, so the touch id is always 0. Kinds other than began, moved
// and ended count as a cancel.
void SdlBackend::touch(int kind, int x, int y) {
    float px = 0, py = 0;
    impl_->toFrame(x, y, px, py);
    Vec2 p = Director::getInstance()->getView()->frameToDesign(px, py);
    EventDispatcher* ev = Director::getInstance()->getEventDispatcher();
    switch (kind) {
    case kBegan: ev->touchBegan(0, p.x, p.y); break;
    case kMoved: ev->touchMoved(0, p.x, p.y); break;
    case kEnded: ev->touchEnded(0, p.x, p.y); break;
    default: ev->touchCancelled(0, p.x, p.y); break;
    }
}

// Compares the attached field with the one last seen, because fields attach and detach in engine
// code without telling SDL. It is called after each event and after each step, and does nothing
// when the field is unchanged.
void SdlBackend::syncKeyboard() {
    TextField* field = IMEDispatcher::getInstance()->getAttachedField();
    if (field == keyboardField_) return;
    // Read before keyboardField_ is overwritten, to tell a switch between fields from the keyboard
    // appearing or going away.
    bool was = keyboardField_ != nullptr;
    keyboardField_ = field;
    if (field) {
        SDL_StartTextInput();
        // Where the input method puts its candidate window.
        Rect box = field->getNodeToWorldTransform().applyRect(Rect(Vec2(), field->getContentSize()));
        const View* v = Director::getInstance()->getView();
        SDL_Rect r{int(box.minX() * v->getScaleX()), int(v->getFrameSize().height - box.maxY() * v->getScaleY()),
                   int(box.size.width * v->getScaleX()), int(box.size.height * v->getScaleY())};
        SDL_SetTextInputRect(&r);
    } else {
        SDL_StopTextInput();
    }
    // Unfinished text belonged to the previous field and must not show up in the new one.
    if (SdlRenderer* r = renderer()) r->setComposition("");
    if (was == (field != nullptr)) return;  // one field for another: the keyboard stays
    IMEDispatcher* ime = IMEDispatcher::getInstance();
    KeyboardInfo none;  // a desktop keyboard covers nothing
    if (field) {
        // There is no animation to wait for, so both notices go out at once.
        ime->notifyKeyboard(IMEDispatcher::Notice::WillShow, none);
        ime->notifyKeyboard(IMEDispatcher::Notice::DidShow, none);
    } else {
        ime->notifyKeyboard(IMEDispatcher::Notice::WillHide, none);
        ime->notifyKeyboard(IMEDispatcher::Notice::DidHide, none);
    }
}

void SdlBackend::handle(const SDL_Event& e) {
    Application* app = Application::getInstance();
    SdlRenderer* r = renderer();
    switch (e.type) {
    case SDL_QUIT:
        // closed_ stays set, so pumpEvents() and frame() return false from now on.
        closed_ = true;
        Director::getInstance()->end();
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            resize(e.window.data1, e.window.data2);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // The flag pairs the calls: the app gets one enterBackground() per enterForeground(),
            // although SDL may send several of the events below for one return.
            if (!background_) {
                background_ = true;
                // A press under way is cancelled before the app goes to the background, so its
                // receiver is not left waiting. Clearing mouseDown_ then makes the later button
                // release do nothing.
                if (mouseDown_) touch(kCancelled, 0, 0);
                mouseDown_ = false;
                if (app) app->enterBackground();
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (background_) {
                background_ = false;
                if (app) app->enterForeground();
            }
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
            mouseDown_ = true;
            // Capturing keeps motion and the release coming when a drag leaves the window;
            // otherwise the touch might never end.
            if (impl_->window) SDL_CaptureMouse(SDL_TRUE);
            touch(kBegan, e.button.x, e.button.y);
        }
        break;
    case SDL_MOUSEMOTION:
        // Movement without the button held is hovering, which has no touch counterpart.
        if (mouseDown_) touch(kMoved, e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
            mouseDown_ = false;
            if (impl_->window) SDL_CaptureMouse(SDL_FALSE);
            touch(kEnded, e.button.x, e.button.y);
        }
        break;
    case SDL_TEXTEDITING:
        if (r && keyboardField_) r->setComposition(e.edit.text);
        break;
    case SDL_TEXTINPUT:
        // Committed text replaces the composition, so that is cleared before the text is typed.
        if (r) r->setComposition("");
        IMEDispatcher::getInstance()->type(e.text.text);
        break;
    case SDL_KEYDOWN:
        // While a composition is open its keys belong to the input method.
        if (r && !r->getComposition().empty()) break;
        // SDL sends no text event for Backspace or Return, so both are translated here.
        if (e.key.keysym.sym == SDLK_BACKSPACE) IMEDispatcher::getInstance()->deleteBackward(1);
        else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
            IMEDispatcher::getInstance()->type("\n");
        break;
    default:
        break;
    }
    // Reached by the early breaks above too, as they leave only the switch. Handling an event may
    // have attached or detached a field.
    syncKeyboard();
}

bool SdlBackend::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    // Catches a field changed outside event handling, even when the queue was empty.
    syncKeyboard();
    return !closed_;
}

// Input comes before the step so that the frame drawn already reflects it. Presenting is skipped
// when the step drew nothing, and offscreen, where the pixels already lie in the surface.
bool SdlBackend::frame(float dt) {
    pumpEvents();
    Director* d = Director::getInstance();
    bool drew = d->step(dt);
    syncKeyboard();
    if (drew && impl_->window) SDL_RenderPresent(impl_->renderer);
    return !closed_ && !d->hasEnded();
}

int SdlBackend::run(Application& app, const headless::RunOptions& opts) {
    int w = 0, h = 0;
    impl_->outputSize(w, h);
    // Gives the View the current output size again before the first frame of the app.
    Director::getInstance()->getView()->setFrameSize(float(w), float(h));
    return headless::runFrames(app, opts, [this](float dt) { return frame(dt); });
}

// Returns an empty Pixels on failure, so callers test rgba.empty(). Rows are packed without
// padding, top row first, four bytes a pixel in R, G, B, A order.
SdlBackend::Pixels SdlBackend::readPixels() const {
    Pixels p;
    impl_->outputSize(p.width, p.height);
    if (p.width <= 0 || p.height <= 0) return Pixels{};
    p.rgba.resize(size_t(p.width) * size_t(p.height) * 4);
    if (SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_RGBA32, p.rgba.data(), p.width * 4) != 0) {
        log("SdlBackend: cannot read the frame: %s", SDL_GetError());
        return Pixels{};
    }
    return p;
}

bool SdlBackend::saveScreenshot(const std::string& path) const {
    Pixels p = readPixels();
    if (p.rgba.empty()) return false;
    // The surface borrows the bytes of p without copying them, so p must outlive it; freeing the
    // surface leaves them alone.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(p.rgba.data(), p.width, p.height, 32, p.width * 4,
                                                        SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    if (!ok) log("SdlBackend: cannot write %s: %s", path.c_str(), IMG_GetError());
    return ok;
}

} // namespace eng
