#include "Scene/ChatPanel.h"

#include <algorithm>
#include <vector>

#include "Net/velmora_chat.h"
#include "Util/velmora_mem.h"

namespace {
// The strips that exist, in the order they were made.
std::vector<ChatPanel*>& chatPanels() {
    static std::vector<ChatPanel*> panels;
    return panels;
}
} // namespace

ChatPanel::ChatPanel() { chatPanels().push_back(this); }

ChatPanel::~ChatPanel() {
    auto& panels = chatPanels();
    auto it = std::find(panels.begin(), panels.end(), this);
    if (it != panels.end()) panels.erase(it);
    VELMORA_FREE(shown_);
}

ChatPanel* ChatPanel::create() {
    auto* panel = new ChatPanel;
    panel->autorelease();
    panel->init();
    panel->updateData();
    return panel;
}

void ChatPanel::refresh() {
    for (ChatPanel* p : chatPanels()) p->updateData();
}

void ChatPanel::updateData() {
    VELMORA_FREE(shown_);
    shownLen_ = 0;
    shown_ = velmora_readAllMessageByType(kAllChannels, kShownLines, &shownLen_);
    if (!shown_) shownLen_ = 0;
}
