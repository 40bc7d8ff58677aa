#include "Scene/MsgLayer.h"

#include "Net/velmora_msgqueue.h"
#include "Util/velmora_mem.h"

MsgLayer* MsgLayer::s_instance = nullptr;

MsgLayer::MsgLayer(int contactRoleId, int layoutFlag, const char* name)
    : contactRoleId_(contactRoleId), layoutFlag_(layoutFlag), name_(name ? name : "") {
    if (!s_instance) s_instance = this;
}

MsgLayer::~MsgLayer() {
    if (s_instance == this) s_instance = nullptr;
    VELMORA_FREE(shown_);
}

MsgLayer* MsgLayer::create(int contactRoleId, int layoutFlag, const char* name) {
    auto* layer = new MsgLayer(contactRoleId, layoutFlag, name);  // autoreleased by its base
    layer->init();
    return layer;
}

void MsgLayer::updateData() {
    VELMORA_FREE(shown_);
    shownLen_ = 0;
    shown_ = velmora_readAllMessageByRoleId(contactRoleId_, &shownLen_);
    if (!shown_) shownLen_ = 0;
}
