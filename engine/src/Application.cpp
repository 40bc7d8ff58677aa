/*
 * Publishes the first Application constructed as the global instance until it is destroyed; a
 * second one constructed meanwhile does not replace it. On return to the foreground, the
 * application's own hook runs before listeners get the custom event.
 */
#include "eng/Application.h"

#include "eng/Director.h"
#include "eng/EventDispatcher.h"

namespace eng {
namespace {
Application* g_app = nullptr;
}

Application::Application() {
    if (!g_app) g_app = this;
}

Application::~Application() {
    if (g_app == this) g_app = nullptr;
}

Application* Application::getInstance() { return g_app; }

void Application::enterBackground() { applicationDidEnterBackground(); }

void Application::enterForeground() {
    applicationWillEnterForeground();
    Director::getInstance()->getEventDispatcher()->dispatchCustomEvent("app_come_to_foreground");
}

} // namespace eng
