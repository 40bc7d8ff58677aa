#include "Scene/ChatLayer.h"

#include "Net/velmora_chat.h"
#include "Util/velmora_mem.h"

ChatLayer* ChatLayer::s_instance = nullptr;

ChatLayer::ChatLayer() {
    if (!s_instance) s_instance = this;
}

ChatLayer::~ChatLayer() {
    if (s_instance == this) s_instance = nullptr;
    VELMORA_FREE(shown_);
}

ChatLayer* ChatLayer::create() {
    auto* layer = new ChatLayer;  // autoreleased by its base
    layer->init();
    return layer;
}

void ChatLayer::updateData() {
    VELMORA_FREE(shown_);
    shownLen_ = 0;
    shown_ = velmora_readAllMessageByType(channel_, kShownLines, &shownLen_);
    if (!shown_) shownLen_ = 0;
}
