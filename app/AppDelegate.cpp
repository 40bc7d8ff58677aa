#include "AppDelegate.h"

#include "Scene/MainSceneLayer.h"
#include "Util/Utils.h"
#include "eng/AudioEngine.h"
#include "eng/Director.h"
#include "eng/Scene.h"
#include "eng/View.h"

bool AppDelegate::applicationDidFinishLaunching() {
    auto* d = eng::Director::getInstance();
    // The director always owns a view; the host has sized its frame before this call.
    d->setAnimationInterval(1.0f / 60);
    d->getView()->setDesignResolutionSize(960, 540, eng::View::Policy::FixedWidth);
    Utils::initPlatformServices();
    Utils::initGameGlobalValues();
    d->runWithScene(MainSceneLayer::scene());
    return true;
}

// Only the background music: the effects volume and the flag that a voice clip holds
// the sound belong to the voice playback, which pauses and resumes on its own.
void AppDelegate::applicationDidEnterBackground() {
    eng::Director::getInstance()->stopAnimation();
    eng::AudioEngine::getInstance()->pauseBackgroundMusic();
    Utils::pauseVoice();
}

void AppDelegate::applicationWillEnterForeground() {
    eng::Director::getInstance()->startAnimation();
    eng::AudioEngine::getInstance()->resumeBackgroundMusic();
    Utils::resumeVoice();
}
