/*
 * Builds a window around a tree of nodes read from a server value, and edits that tree while the
 * window is open. layout makes the root before it touches the scene, so a failure leaves nothing
 * on screen. deleteItem and addItem then find nodes by id below the root, and both hold the window
 * while they work.
 */
#include "Tlv/Tlv_layer.h"

#include "Tlv/Tlv_Node.h"
#include "Util/VelmoraReader.h"
#include "Util/VisibleRect.h"
#include "eng/Director.h"
#include "eng/LayerColor.h"
#include "eng/Log.h"
#include "eng/Scene.h"

void Tlv_layer::show(const char* value, int len) {
    if (!eng::Director::getInstance()->getRunningScene()) return;
    auto* layer = new Tlv_layer;  // autoreleased by its base
    if (!layer->initWithColor(eng::Color4B(0, 0, 0, 0))) return;
    layer->layout(value, len < 0 ? 0 : len);
}

bool Tlv_layer::layout(const char* value, int len) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene) return false;
    // A window that shows nothing would still swallow every touch: none is opened.
    Tlv_NodeInfo_T* info = Tlv_Node::getTlvNodeInfo(value, len);
    if (!info) {
        eng::log("Tlv_layer: the node item's header does not fit in %d bytes, no window", len);
        return false;
    }
    Tlv_Node* node = Tlv_Node::create(info);
    if (!node) {
        eng::log("Tlv_layer: the root node cannot be made, no window");
        return false;
    }
    // The references held so far may be the window's last until the scene takes it, so it is kept
    // alive through the building of its content.
    eng::RefPtr<Tlv_layer> hold(this);
    addChild(eng::LayerColor::create(eng::Color4B(0, 0, 0, kDimAlpha)));
    root = node;
    addChild(node, node->getZorder());
    node->layout();
    // Centred whatever its own anchor and position.
    node->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    node->setPosition(VisibleRect::center());
    // A root with id 7 gives the window tag 7; a root with id 0 or a negative one gets a fresh
    // popup id.
    int id = node->getId();
    if (id <= 0) id = CommonModalLayer::createNewCommonWinId();
    scene->addChild(this, 0, id);
    return true;
}

Tlv_Node* Tlv_layer::findNodeById(int id) { return root ? root->getChildById(id) : nullptr; }

// Ids are handled as they are read, so a short value is applied in part: with a count of 3 and two
// ids, both nodes are deleted before the log says "2 of 3". A count of 0 or less deletes nothing.
void Tlv_layer::deleteItem(const char* value, int len) {
    eng::RefPtr<Tlv_layer> hold(this);
    VelmoraReader in(VELMORA_SRC, __LINE__, value, len < 0 ? 0 : len);
    int32_t count = 0;
    if (!in.read<">i">(&count)) {
        eng::log("deleteItem: short value");
        return;
    }
    eng::log("deleteItem, count=%ld", static_cast<long>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!in.read<">i">(&id)) {
            eng::log("deleteItem: ids end at %ld of %ld", static_cast<long>(i), static_cast<long>(count));
            return;
        }
        // Found again at every step: a removal's scripts may have changed the tree.
        Tlv_Node::deleteById(root, id);
    }
}

void Tlv_layer::addItem(const char* value, int len) {
    eng::RefPtr<Tlv_layer> hold(this);
    VelmoraReader in(VELMORA_SRC, __LINE__, value, len < 0 ? 0 : len);
    int32_t fatherId = 0;
    if (!in.read<">i">(&fatherId)) {
        eng::log("addItem: short value");
        return;
    }
    eng::log("addItem, fatherid=%ld", static_cast<long>(fatherId));
    // Held, so that the father outlives the loop that adds to it. An unknown id ends the call
    // before the node items are read.
    eng::RefPtr<Tlv_Node> father(findNodeById(fatherId));
    if (!father) return;
    Tlv_Node::forEachItem(in.cursor(), static_cast<int>(in.remaining()), "addItem, count=%ld",
                          [&father](Tlv_NodeInfo_T* info) {
                              // A node that cannot be made is skipped; those already added stay.
                              if (Tlv_Node* node = Tlv_Node::create(info)) father->addChildNode(node);
                          });
}
