#pragma once
// Script bytes and a running scene for the script tests.

#include <cstdint>
#include <functional>
#include <string>

#include "support/Deflate.h"
#include "Common/CommonModalLayer.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/TlvWindowHooks.h"
#include "Util/VisibleRect.h"
#include "eng/FileUtils.h"
#include "support/SceneFixtures.h"

namespace tlvtest {

inline std::string be(uint32_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
inline std::string u16(uint32_t v) { return be(v, 2); }
inline std::string s32(int32_t v) { return be(static_cast<uint32_t>(v), 4); }
inline std::string item(int tag, const std::string& value) { return u16(tag) + s32(static_cast<int>(value.size())) + value; }
inline std::string addData(const std::string& bytes) { return item(2, u16(bytes.size()) + bytes); }
inline std::string sendData(int code, const std::string& bytes = {}) {
    return item(10, u16(code) + u16(bytes.size()) + bytes);
}
inline std::string closeWin(int id) { return item(1, s32(id)); }

inline std::string zip(const std::string& script, int windowBits = 15) { return item(38, deflateWith(script, windowBits)); }

inline void run(const std::string& s) { start_svrctrl(s.data(), static_cast<long>(s.size())); }

// Item-6 value: OK caption, Cancel caption, a third string, text, OK script, Cancel script.
inline std::string boxValue(const std::string& ok, const std::string& cancel, const std::string& text,
                            const std::string& okScript = {}, const std::string& cancelScript = {}) {
    return u16(ok.size()) + ok + u16(cancel.size()) + cancel + u16(0) + u16(text.size()) + text +
           s32(static_cast<int>(okScript.size())) + okScript + s32(static_cast<int>(cancelScript.size())) + cancelScript;
}

// The box's node of that name ("ok", "cancel", "text"), if there is one.
inline eng::Node* boxNode(const char* name) {
    if (!Tlv_msgbox::curMsgbox) return nullptr;
    std::function<eng::Node*(eng::Node*)> find = [&](eng::Node* at) -> eng::Node* {
        if (at->getName() == name) return at;
        for (eng::Node* c : at->getChildren())
            if (eng::Node* f = find(c)) return f;
        return nullptr;
    };
    return find(Tlv_msgbox::curMsgbox);
}

inline std::string sendBuffer() { return std::string(reinterpret_cast<const char*>(sendCmdData), cmdLen); }

// A running scene, the test pictures, an empty send buffer and popup stack, default hooks.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        CommonModalLayer::commonWinId = 0;
        eng::FileUtils::getInstance()->addSearchPath(VELMORA_FIXTURES "/tlv/", true);
        VisibleRect::reset();
        scene = fixtures::runScene();
        init_svrctrl();
        Tlv_resetWindowHooks();
    }
    void TearDown() override {
        Tlv_resetWindowHooks();
        init_svrctrl();
        CommonModalLayer::commonWinId = 0;
    }
    // A plain popup taking the next popup id, as every client popup does.
    eng::Node* addPopup() {
        auto* n = eng::Node::create();
        scene->addChild(n, 0, CommonModalLayer::createNewCommonWinId());
        return n;
    }
    eng::Scene* scene = nullptr;
};

} // namespace tlvtest
