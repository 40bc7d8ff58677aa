#pragma once
// A panel that a server message opens is a single instance: the decoded record goes to the
// open one, or to a new one added to the running scene at z 0, which owns it from then on.
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Scene.h"

// True when a panel took the record; without a running scene to show it in, the record is
// freed with freeRecord and false returned.
template <class Panel, class Record>
bool deliverToPanel(Record* record, void (*freeRecord)(Record*), const char* what) {
    if (Panel* open = Panel::getInstance()) {
        open->updateData(record);
        return true;
    }
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene) {
        eng::log("%s: no running scene to show it, record freed", what);
        freeRecord(record);
        return false;
    }
    scene->addChild(Panel::create(record), 0);
    return true;
}
