/*
 * Loads animation descriptions and registers them by name for the players. addAnimationFileInfo()
 * loads the sheet's frames and passes the description path to addDataFromXML(), which reads the
 * bytes for addDataFromCache() to parse and register. The list of loaded paths guards against
 * loading twice and is emptied together with the records. The shared instance is dropped on an
 * engine reset and made again at the next request.
 */
#include "Util/AnimationUtilManager.h"

#include <tinyxml2.h>

#include <algorithm>

#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "eng/SpriteFrameCache.h"

AnimationUtilManager* AnimationUtilManager::instance_ = nullptr;

AnimationUtilManager* AnimationUtilManager::sharedAnimationUtilManager() {
    // The engine reset empties the sprite-frame cache, so the registry must start over too.
    static const bool hooked = (eng::Director::addResetHook(&AnimationUtilManager::destroy), true);
    (void)hooked;
    if (!instance_) instance_ = new AnimationUtilManager;
    return instance_;
}

// The static pointer is cleared before the release, so it does not point to a registry being
// destroyed.
void AnimationUtilManager::destroy() {
    AnimationUtilManager* old = instance_;
    instance_ = nullptr;
    if (old) old->release();
}

AnimationUtilManager::~AnimationUtilManager() { removeAll(); }

void AnimationUtilManager::removeAll() {
    roles_.removeAllObjects();
    s_arrConfigFileList.clear();
}

void AnimationUtilManager::addAnimationFileInfo(const std::string& texturePath, const std::string& frameListPath,
                                                const std::string& descriptionPath) {
    // Only the description path decides: another sheet given with a known description is not
    // loaded.
    if (std::find(s_arrConfigFileList.begin(), s_arrConfigFileList.end(), descriptionPath) !=
        s_arrConfigFileList.end())
        return;
    eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(frameListPath, texturePath);
    // Recorded before the description is read, so a file that fails to load is not tried again
    // until removeAll().
    s_arrConfigFileList.push_back(descriptionPath);
    addDataFromXML(descriptionPath);
}

void AnimationUtilManager::addDataFromXML(const std::string& descriptionPath) {
    eng::FileUtils* files = eng::FileUtils::getInstance();
    std::string full = files->fullPathForFilename(descriptionPath);
    if (full.empty()) {
        eng::log("AnimationUtilManager: no description '%s'", descriptionPath.c_str());
        return;
    }
    auto data = files->getDataFromFile(full);
    if (!data || data->empty()) {
        eng::log("AnimationUtilManager: cannot read '%s'", full.c_str());
        return;
    }
    addDataFromCache(reinterpret_cast<const char*>(data->data()), data->size());
}

// Registers one animation per document, the first "role" under the root; further ones are ignored.
// The names read from the document belong to it and are valid only until this method returns, so
// the records keep their own strings.
void AnimationUtilManager::addDataFromCache(const char* text, size_t length) {
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* root = nullptr;
    if (text && length > 0 && doc.Parse(text, length) == tinyxml2::XML_SUCCESS) root = doc.RootElement();
    if (!root) {
        ENG_ASSERT(false, "XML error  or  XML is empty.");
        return;
    }
    const tinyxml2::XMLElement* role = root->FirstChildElement("role");
    const char* roleName = role ? role->Attribute("name") : nullptr;
    if (!roleName) return;

    AnimationRoleData* data = AnimationRoleData::create();
    data->setName(roleName);
    if (const tinyxml2::XMLElement* list = role->FirstChildElement("bmplist")) {
        // A picture without a name still takes its index, so later indices keep their meaning.
        for (const auto* b = list->FirstChildElement("b"); b; b = b->NextSiblingElement("b")) {
            const char* name = b->Attribute("name");
            data->addPicture(name ? name : "");
        }
    }
    for (const auto* mov = role->FirstChildElement("mov"); mov; mov = mov->NextSiblingElement("mov")) {
        const char* name = mov->Attribute("name");
        // Without a name an action could not be looked up, so it is left out.
        if (!name) continue;
        AnimationRoleAction* action = AnimationRoleAction::create();
        action->setName(name);
        int value = 0;
        // The setters run only on a successful query, because value still holds an earlier number
        // when an attribute is missing. Without a rate the action keeps 0 and does not advance.
        if (mov->QueryIntAttribute("rate", &value) == tinyxml2::XML_SUCCESS) action->setFrameRate(float(value));
        if (mov->QueryIntAttribute("rotation", &value) == tinyxml2::XML_SUCCESS) action->setRotation(value);
        bool flip = false;
        if (mov->QueryBoolAttribute("flipX", &flip) == tinyxml2::XML_SUCCESS) action->setFlipX(flip);
        // An index may repeat to hold a picture: 0, 0, 1 at rate 10 shows picture 0 for 200 ms and
        // picture 1 for 100 ms.
        for (const auto* f = mov->FirstChildElement("f"); f; f = f->NextSiblingElement("f"))
            if (f->QueryIntAttribute("dI", &value) == tinyxml2::XML_SUCCESS) action->addFrame(value);
        // When two "mov" elements share a name, the later one wins.
        data->addAction(name, action);
    }
    // Registered last, once complete. Players showing an earlier record of this name keep that
    // one.
    addAnimationRoleData(roleName, data);
}
