#pragma once
#include <string>

#include "Common/CommonModalLayer.h"

// The private-message window of one contact.
class MsgLayer : public CommonModalLayer {
public:
    // The open private-message window, or null.
    static MsgLayer* getInstance() { return s_instance; }
    // A new window (autoreleased, not yet added anywhere) for the contact; a null or empty
    // name gives no name banner. The caller keeps the name.
    static MsgLayer* create(int contactRoleId, int layoutFlag, const char* name);
    ~MsgLayer() override;

    // Frees the conversation shown and reads it again from the message queue, which marks
    // those messages read.
    void updateData();

    int getContactRoleId() const { return contactRoleId_; }
    int getLayoutFlag() const { return layoutFlag_; }
    bool hasNameBanner() const { return !name_.empty(); }
    const std::string& getName() const { return name_; }
    const char* getShownText() const { return shown_; }
    int getShownLength() const { return shownLen_; }

private:
    MsgLayer(int contactRoleId, int layoutFlag, const char* name);
    static MsgLayer* s_instance;
    int contactRoleId_;
    int layoutFlag_;
    std::string name_;
    char* shown_ = nullptr;  // tracked, from the message queue
    int shownLen_ = 0;
};
