#pragma once
// A running game scene on the generated map 9001 with the main role (id 1) on line 2, the
// tiq_getUptime clock bound to the frame pump's time, and a connection to a loopback game
// server that records what the client sends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Model/VelmoraBattleRole.h"
#include "Net/NetManager.h"
#include "Net/velmora_battleHandlers.h"
#include "Net/velmora_msgParse.h"
#include "Scene/BattleLayer.h"
#include "Util/Utils.h"
#include "eng/AudioEngine.h"
#include "eng/AudioRecorder.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "support/BattleScript.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/MapWorldFixture.h"
#include "support/TempDir.h"
#include "support/WireBytes.h"

namespace support {

inline unsigned int frameClockMillis() {
    return static_cast<unsigned int>(eng::Director::getInstance()->getTotalTime() * 1000.0);
}

// The server slot of the fighter that carries the select mark, -1 when none does.
inline int markedSlot(const BattleLayer* battle) {
    int found = -1;
    for (int s = 0; s < BattleLayer::kSlotCount; ++s)
        if (VelmoraBattleRole* f = battle->getRoleByPos(s); f && f->isSelected()) found = s;
    return found;
}

class BattleHarness : public MapWorldTest {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        if (IsSkipped()) return;
        BattleLayer::resetStatics();
        tiq_setUptimeSource(&frameClockMillis);
        GlobalData::setCurLine(2);
        enterMap(9001, 9001);
        me = addMe(BattleScript::kHeroId, 800, 600);
        writeSounds();
        eng::headless::step();
    }
    // The battle's sounds, so that the audio recorder hears what plays.
    void writeSounds() {
        static const char* const kSounds[] = {
            "attack_jian", "attack_dao", "attack_cui", "attack_npc", "catch", "a_physical", "a_singleThunder",
            "a_multiThunder", "a_singlePoison", "a_multiPoison", "a_singleWater1", "a_singleWater2", "a_multiWater",
            "l_seal", "l_faint", "l_freeze", "f_addBlood1", "f_addBlood2", "f_addAttack1", "f_addAttack2",
            "f_addDefend", "p_catch", "p_addBlood", "p_addSprit"};
        std::filesystem::create_directories(soundDir.file("music"));
        for (const char* s : kSounds) std::ofstream(soundDir.file(std::string("music/") + s + ".mp3")) << "ID3";
        eng::FileUtils::getInstance()->addSearchPath(soundDir.path() + "/");
    }
    // The sounds played since the recorder's effect `from`, by file name without folder.
    static std::vector<std::string> soundsFrom(size_t from = 0) {
        std::vector<std::string> out;
        eng::AudioRecorder* audio = eng::AudioEngine::getInstance()->getRecorder();
        if (!audio) return out;
        for (size_t i = from; i < audio->effects.size(); ++i)
            out.push_back(std::filesystem::path(audio->effects[i].path).filename().string());
        return out;
    }
    static size_t soundCount() {
        eng::AudioRecorder* audio = eng::AudioEngine::getInstance()->getRecorder();
        return audio ? audio->effects.size() : 0;
    }
    // A round result for the open battle.
    static void play(const BattleRound& r) { parse(0x1206, r.body()); }
    void TearDown() override {
        if (connected) NetManager::g_close();
        velmora_freePendingPkRound();
        tiq_setUptimeSource(nullptr);
        BattleLayer::resetStatics();
        MapWorldTest::TearDown();
    }
    void connect() {
        NetManager::g_connect("127.0.0.1", peer.port());
        ASSERT_TRUE(pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
        connected = true;
    }
    static int parse(unsigned short code, const std::string& body) {
        return velmora_msgParse(code, body.data(), static_cast<long>(body.size()));
    }
    BattleLayer* start(const BattleScript& b) {
        parse(0x1202, b.body());
        eng::headless::step();
        return velmora_findBattleLayer(scene.get());
    }
    BattleLayer* battle() const { return velmora_findBattleLayer(scene.get()); }
    // Frames sent from `before` on, once `n` have arrived (or the wait ended).
    std::vector<std::string> framesAfter(size_t before, size_t n) {
        peer.waitForFrames(before + n);
        auto all = peer.frames();
        return {all.begin() + static_cast<long>(std::min(before, all.size())), all.end()};
    }
    size_t framesSettled() {
        pumpFor(150);
        return peer.frames().size();
    }

    VelmoraRole* me = nullptr;
    testsupport::TempDir soundDir;
    LoopbackPeer peer;
    bool connected = false;
};

// The harness connected to its game server before the test body runs.
class OnlineBattleHarness : public BattleHarness {
protected:
    void SetUp() override {
        BattleHarness::SetUp();
        if (IsSkipped()) return;
        connect();
    }
    // A whole command frame (0x1203) as the server receives it.
    static std::string command(int battleId, int round, int actor, int type, int target, int param) {
        return WireBytes().i32(14).u16(0x1203).i32(battleId).u8(round).u8(actor).u8(type).u8(target).i32(param);
    }
};

} // namespace support
