#pragma once
// One described frame animation: its picture names (frames of the sprite-frame cache)
// and its actions by name. Players hold their own reference on the record they show, so
// a record replaced in the registry stays valid for them.
#include <string>
#include <vector>

#include "Util/AnimationRoleAction.h"
#include "eng/Ref.h"
#include "eng/RefMap.h"

class AnimationRoleData : public eng::Ref {
public:
    using ActionMap = eng::RefMap<AnimationRoleAction>;

    // Autoreleased, with an empty action dictionary.
    static AnimationRoleData* create();

    const std::string& getName() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Picture index i names pictures[i].
    const std::vector<std::string>& getPictures() const { return pictures_; }
    void addPicture(std::string name) { pictures_.push_back(std::move(name)); }

    // Replaces (and releases) an action of the same name; a null action removes it.
    void addAction(const std::string& name, AnimationRoleAction* action) { actions_.setObject(action, name); }
    AnimationRoleAction* getAction(const std::string& name) const { return actions_.objectForKey(name); }
    const ActionMap& getActions() const { return actions_; }

private:
    std::string name_;
    std::vector<std::string> pictures_;
    ActionMap actions_;
};
