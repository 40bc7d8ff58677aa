#pragma once
#include <string>

#include "Common/CommonModalLayer.h"

// The role creation popup. One instance at a time is reachable through getInstance.
class RoleCreateLayer : public CommonModalLayer {
public:
    static RoleCreateLayer* create();
    // The open role creation layer, or null.
    static RoleCreateLayer* getInstance() { return s_instance; }
    ~RoleCreateLayer() override;

    // Writes the text into the name box; the caller keeps the text.
    void setNikeName(const char* text) { nickName_ = text ? text : ""; }
    const std::string& getNikeName() const { return nickName_; }

private:
    RoleCreateLayer();
    static RoleCreateLayer* s_instance;
    std::string nickName_;
};
