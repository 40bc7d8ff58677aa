#pragma once
// The windowed backend: an SDL2 window (or an offscreen frame), drawing, real fonts,
// sound and input behind the engine's seams.
//
// create() installs an SdlRenderer (Director::setRenderer), FreeType font metrics
// (FontMetrics::install) and, when a device opens, SDL2_mixer audio; the destructor puts
// the headless seams back. Input, between frames (pumpEvents):
// - the left mouse button is touch 0: press, drag, release, in design points;
// - text input goes to the attached text field (IMEDispatcher::type); a composition of
//   an input method is shown after the field's text and arrives when committed;
//   Backspace deletes backward, Enter types the line feed that detaches the field;
// - a field attaching or detaching starts or stops text input and sends the keyboard's
//   will/did show or hide notices with empty rectangles: a desktop keyboard covers
//   nothing, so nothing shifts;
// - a resize sets the view's frame size (the design width stays, the height follows);
//   minimise and restore send the application to the background and back;
// - closing the window ends the director.
// Offscreen, the frame is a software-rendered surface and needs no display (SDL's
// dummy video driver): what screenshots and tests use. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "eng/Headless.h"

union SDL_Event;

namespace eng {

class Application;
class SdlRenderer;

class SdlBackend {
public:
    struct Options {
        bool offscreen = false;
        int width = 960, height = 540;  // frame size in pixels
        bool audio = true;
        std::string title = "Velmora";
    };
    struct Pixels {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;  // rows top to bottom
        uint32_t at(int x, int y) const;  // 0xRRGGBBAA
    };

    // Null plus a log line when SDL, the window or the renderer cannot start.
    static std::unique_ptr<SdlBackend> create(const Options& options);
    ~SdlBackend();
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // Handles every pending event. False once the window was asked to close.
    bool pumpEvents();
    // One event and its consequences (tests feed events through here or SDL's queue).
    void handle(const SDL_Event& e);
    // Events, one engine frame, presentation. False when the director has ended.
    bool frame(float dt);
    // Launches the application and runs frames like headless::run, drawing each.
    int run(Application& app, const headless::RunOptions& opts);

    // The frame size changes to w x h pixels (a resized window, or a new offscreen frame).
    void resize(int w, int h);
    Pixels readPixels() const;
    // The last presented frame as a PNG.
    bool saveScreenshot(const std::string& path) const;

    bool isOffscreen() const { return options_.offscreen; }
    bool hasAudio() const { return audio_; }
    bool isInBackground() const { return background_; }
    // The installed renderer, or null when something else has replaced it since.
    SdlRenderer* renderer() const;

    struct Impl;

private:
    explicit SdlBackend(const Options& options);
    void syncKeyboard();
    void touch(int kind, int x, int y);

    Options options_;
    std::unique_ptr<Impl> impl_;
    SdlRenderer* installed_ = nullptr;
    bool audio_ = false;
    bool background_ = false;
    bool mouseDown_ = false;
    bool closed_ = false;
    const void* keyboardField_ = nullptr;
};

} // namespace eng
