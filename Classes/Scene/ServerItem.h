#pragma once
#include "eng/Node.h"

namespace eng {
class Scale9Sprite;
class Sprite;
}
class QNLableTTF;
struct ServerInfo;

// The content of one server cell: backgrounds, badge, name and state icon of an entry.
class ServerItem : public eng::Node {
public:
    static constexpr float kWidth = 315, kHeight = 52;

    static ServerItem* create(ServerInfo* info);
    // Refers to the entry from now on: name, badge and state icon follow it.
    void updateData(ServerInfo* info);
    void setSelected(bool selected);

    // The pictures an entry's cell shows.
    static const char* badgeOf(const ServerInfo& info);
    static const char* stateIconOf(const ServerInfo& info);

    const ServerInfo* getInfo() const { return info_; }
    QNLableTTF* getNameLabel() const { return name_; }
    eng::Sprite* getBadge() const { return badge_; }
    eng::Sprite* getStateIcon() const { return icon_; }
    eng::Scale9Sprite* getNormalBackground() const { return normal_; }
    eng::Scale9Sprite* getSelectedBackground() const { return selected_; }

private:
    ServerItem() = default;
    bool build(ServerInfo* info);
    void replacePicture(eng::Sprite*& sprite, const char*& shown, const char* file, eng::Vec2 at);

    ServerInfo* info_ = nullptr;
    eng::Scale9Sprite* normal_ = nullptr;
    eng::Scale9Sprite* selected_ = nullptr;
    eng::Sprite* badge_ = nullptr;
    QNLableTTF* name_ = nullptr;
    eng::Sprite* icon_ = nullptr;
    const char* badgeFile_ = nullptr;
    const char* iconFile_ = nullptr;
};
