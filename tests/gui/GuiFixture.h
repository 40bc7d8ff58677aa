#pragma once
// A running scene over the gui fixtures (empty font files measured by the headless
// metrics: ASCII 0.5 x size, others 1.0 x size, lines 1.25 x size), with the scripts that
// touched links run recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Scene.h"
#include "gui/RichText.h"

namespace gui_test {

class GuiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        eng::FileUtils::getInstance()->setSearchPaths({VELMORA_FIXTURES "/gui/"});
        scene = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(scene);
        RichText::setScriptRunner([this](const char* script, long length) {
            scripts.emplace_back(script ? std::string(script, static_cast<size_t>(length)) : std::string());
            if (onScript) onScript();
        });
    }
    void TearDown() override {
        RichText::setScriptRunner(nullptr);
        RichText::setAnimationMaker(nullptr);
    }

    // A rich text with its bottom-left corner at `at` on the scene.
    RichText* place(const std::string& markup, eng::Vec2 at = eng::Vec2(100, 100)) {
        RichText* t = RichText::create(markup.data(), static_cast<int>(markup.size()));
        t->setAnchorPoint(eng::Vec2(0, 0));
        t->setPosition(at);
        scene->addChild(t);
        return t;
    }

    eng::Scene* scene = nullptr;
    std::vector<std::string> scripts;
    std::function<void()> onScript;
};

} // namespace gui_test
