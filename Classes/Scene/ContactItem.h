#pragma once
// One row of the friends panel: head (in colour while online, grey otherwise), name and the
// contact's text line. The row keeps copies of what it shows, never the record: the contact
// store frees records whenever the server rebuilds the lists.
#include <cstdint>
#include <string>

#include "eng/Node.h"

struct VelmoraFriendSt;
class QNLableTTF;
class RichText;

class ContactItem : public eng::Node {
public:
    static constexpr float kWidth = 280, kHeight = 64;
    static constexpr const char* kHeadFrame = "5000.png";
    static constexpr const char* kShownHeadFrame = "5001.png";

    // A row (autoreleased) showing the record; null when the row cannot be laid out.
    static ContactItem* create(const VelmoraFriendSt* record);
    using eng::Node::init;
    virtual bool init(const VelmoraFriendSt* record);
    // Shows another record; null leaves the row as it is.
    void updateData(const VelmoraFriendSt* record);
    void setHighlighted(bool on);

    int32_t getRoleId() const { return roleId_; }
    uint8_t getFlags() const { return flags_; }
    const std::string& getName() const { return name_; }
    const std::string& getText() const { return text_; }
    eng::Node* getNormalBackground() const { return normal_; }
    eng::Node* getHighlightedBackground() const { return highlighted_; }
    eng::Node* getColourHead() const { return colourHead_; }
    eng::Node* getGreyHead() const { return greyHead_; }
    QNLableTTF* getNameLabel() const { return nameLabel_; }
    RichText* getTextLine() const { return textLine_; }

private:
    ContactItem() = default;

    int32_t roleId_ = 0;
    uint8_t flags_ = 0;
    std::string name_;
    std::string text_;  // markup, zero bytes included
    eng::Node* normal_ = nullptr;  // children; the node tree holds them
    eng::Node* highlighted_ = nullptr;
    eng::Node* colourHead_ = nullptr;
    eng::Node* greyHead_ = nullptr;
    QNLableTTF* nameLabel_ = nullptr;
    RichText* textLine_ = nullptr;
};
