#pragma once
#include "eng/Node.h"

// The chat strip: the last lines of all channels under a status display or a battle.
// Every strip that exists is refreshed together.
class ChatPanel : public eng::Node {
public:
    static constexpr int kShownLines = 2;
    static constexpr int kAllChannels = 6;

    // A new strip (autoreleased, not yet added anywhere) showing the latest lines.
    static ChatPanel* create();
    ~ChatPanel() override;

    // Every strip that exists reads its lines again; nothing when there is none.
    static void refresh();
    // Reads the last kShownLines lines of all channels in place of those shown.
    void updateData();

    // Copies the shared chat input into the strip's input box; the box comes with the chat
    // window, until then only the calls are counted.
    void updateInputField() { ++inputFieldUpdates_; }
    int getInputFieldUpdates() const { return inputFieldUpdates_; }

    const char* getShownText() const { return shown_; }
    int getShownLength() const { return shownLen_; }

private:
    ChatPanel();
    char* shown_ = nullptr;  // tracked, from the chat history
    int shownLen_ = 0;
    int inputFieldUpdates_ = 0;
};
