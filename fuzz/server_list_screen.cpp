// Account replies (0x0507) through the dispatcher, and the server list they open run for a
// few frames: every visible cell tapped at the top and at the end of the list, OK and back
// pressed. No address leaves the machine: every name lookup finds nothing, so a tapped
// server's connection fails as an unknown host would. Nothing may crash, read past the
// body or stay allocated once the screen is gone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Net/NetManager.h"
#include "Net/velmora_msgParse.h"
#include "Scene/ServerListSceneLayer.h"
#include "eng/Director.h"
#include "eng/Scene.h"
#include "eng/TableViewCell.h"
#include "gui/QNTableView.h"

namespace {
std::vector<NetAddress> notFound(const char*, unsigned) { return {}; }

void frames(int n) {
    for (int i = 0; i < n; ++i) eng::Director::getInstance()->step(1.0f / 30);
}

ServerListSceneLayer* shownList() {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    return scene ? dynamic_cast<ServerListSceneLayer*>(scene->getChildByTag(ServerListSceneLayer::kTag)) : nullptr;
}

void tapVisibleCells(ServerListSceneLayer* s) {
    QNTableView* t = s->getTable();
    if (!t) return;
    for (eng::TableViewCell* cell : t->liveCells()) {
        s->cellTouched(t, cell);  // reloads the table: the cells seen before may be reused
        frames(1);
        if (shownList() != s) return;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    NetManager::setResolver(notFound);
    if (size < 1) return 0;
    eng::Director::getInstance()->runWithScene(eng::Scene::create());
    const std::string body = fuzzsupport::lengthPrefixedBody(data, size);
    std::string copy(body);  // exactly the body on the heap: a read past it is caught
    velmora_msgParse(0x0507, copy.data(), static_cast<long>(copy.size()));
    frames(2);
    if (ServerListSceneLayer* s = shownList()) {
        tapVisibleCells(s);
        if (shownList() == s && s->getTable()) {
            s->getTable()->setContentOffset(eng::Vec2(0, 0));  // the end of the list
            frames(1);
            tapVisibleCells(s);
        }
        if (shownList() == s) s->onClickOk();
        frames(3);
        if (shownList() == s) s->onClickBack();
        frames(2);
    }
    NetManager::g_close();
    fuzzsupport::endInput();
    return 0;
}
