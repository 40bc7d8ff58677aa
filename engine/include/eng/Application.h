#pragma once
// The application object: the host calls these on the main thread.
namespace eng {

class Application {
public:
    Application();
    virtual ~Application();
    static Application* getInstance();

    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // What the host does: the background callback; the foreground callback followed by
    // the "app_come_to_foreground" custom event.
    void enterBackground();
    void enterForeground();
};

} // namespace eng
