#pragma once
#include "Common/CommonModalLayer.h"

// The chat window: the lines of one channel (6: all of them) and the input to send one.
class ChatLayer : public CommonModalLayer {
public:
    static constexpr int kShownLines = 20;
    static constexpr int kAllChannels = 6;

    // The open chat window, or null.
    static ChatLayer* getInstance() { return s_instance; }
    // A new window (autoreleased, not yet added anywhere) showing all channels.
    static ChatLayer* create();
    ~ChatLayer() override;

    // Reads the last kShownLines lines of the channel shown from the chat history, in place
    // of those shown.
    void updateData();

    int getChannel() const { return channel_; }
    const char* getShownText() const { return shown_; }
    int getShownLength() const { return shownLen_; }

private:
    ChatLayer();
    static ChatLayer* s_instance;
    int channel_ = kAllChannels;
    char* shown_ = nullptr;  // tracked, from the chat history
    int shownLen_ = 0;
};
