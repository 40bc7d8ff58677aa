#pragma once
// The role list and role creation on a running scene, with the client connected to a
// loopback game server that records what is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Net/NetManager.h"
#include "Net/velmora_login.h"
#include "Scene/RoleListSceneLayer.h"
#include "Tlv/Tlv_msgbox.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "eng/TempRoots.h"
#include "support/EnterGameBody.h"
#include "support/FakeServices.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"

class RoleScreens : public ::testing::Test {
protected:
    void SetUp() override {
        support::useGeneratedResources();
        GlobalData::setAccount("acc-1");
        RoleListSceneLayer::resetVisitsForTest();
        NetManager::g_connect("127.0.0.1", peer.port());
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    void TearDown() override {
        NetManager::g_close();
        Tlv_msgbox::closeMsgBox();
        eng::Director::getInstance()->replaceScene(eng::Scene::create());
        eng::headless::step();
        eng::headless::step();
        RoleListSceneLayer::setSwingSeedForTest(0);
    }
    static std::vector<FakeServices::Role> roles(int n) {
        std::vector<FakeServices::Role> out;
        for (int i = 0; i < n; ++i)
            out.push_back({70 + i, "role" + std::to_string(i), std::to_string(10 + i), i % 3, FakeServices::lookOfFigure(i)});
        return out;
    }
    static Velmora_Protocal_1_3* recordOf(const std::vector<FakeServices::Role>& rs) {
        std::string body = FakeServices::roleListBody(rs);
        auto* rec = static_cast<Velmora_Protocal_1_3*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_1_3)));
        if (velmora_receive_1_3(body.data(), static_cast<long>(body.size()), rec) != 0) {
            VELMORA_FREE(rec);
            return nullptr;
        }
        return rec;
    }
    // Shows a role list (as a visit of the screen) and returns its layer.
    RoleListSceneLayer* visit(const std::vector<FakeServices::Role>& rs) {
        eng::Director::getInstance()->replaceScene(RoleListSceneLayer::scene(recordOf(rs)));
        eng::headless::step();
        return dynamic_cast<RoleListSceneLayer*>(
            eng::Director::getInstance()->getRunningScene()->getChildByTag(RoleListSceneLayer::kLayerTag));
    }
    // The codes the game server has received, after the frames have had time to arrive.
    std::vector<uint16_t> sentCodes() {
        support::pumpFor(60);
        std::vector<uint16_t> out;
        for (const std::string& f : peer.frames())
            out.push_back(static_cast<uint16_t>((static_cast<unsigned char>(f[4]) << 8) | static_cast<unsigned char>(f[5])));
        return out;
    }
    eng::TempRoots roots;
    LoopbackPeer peer;
};
