#include "AppDelegate.h"

#include "eng/Director.h"
#include "eng/Scene.h"
#include "eng/View.h"

bool AppDelegate::applicationDidFinishLaunching() {
    auto* d = eng::Director::getInstance();
    d->getView()->setDesignResolutionSize(960, 540, eng::View::Policy::FixedWidth);
    d->setAnimationInterval(1.0f / 60);
    d->runWithScene(eng::Scene::create());
    return true;
}

void AppDelegate::applicationDidEnterBackground() { eng::Director::getInstance()->stopAnimation(); }

void AppDelegate::applicationWillEnterForeground() { eng::Director::getInstance()->startAnimation(); }
