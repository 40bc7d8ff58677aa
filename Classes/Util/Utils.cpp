#include "Util/Utils.h"

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/NetManager.h"
#include "Net/velmora_protocal.h"
#include "Model/VelmoraWorld.h"
#include "Scene/MainSceneLayer.h"
#include "Scene/PackageLayer.h"
#include "Tlv/Tlv_Node.h"
#include "Tlv/Tlv.h"
#include "Util/JniUtil.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Scene.h"

namespace {

// The connection, the protocol tables, the chat and shop stores, the script send buffer, the
// audio engine and the host's voice player are reached
// through these calls; each is empty until its module is part of the client.
void protocolTablesInit() { velmora_protocal_init(); }
void protocolTablesDeinit() { velmora_protocal_deinit(); }
void chatStoreInit() {}
void chatStoreDeinit() {}
void shopStoreInit() {}
void scriptSendBufferInit() { init_svrctrl(); }
void statusNodeTreeRelease() { velmora_setRootNode(nullptr); }
void closeConnection() { NetManager::g_close(); }
void sendLeaveGame(int roleId) { eng::log("send leave game: role %d", roleId); }

} // namespace

void Utils::initGameGlobalValues() {
    protocolTablesInit();
    chatStoreInit();
    shopStoreInit();
    scriptSendBufferInit();
}

void Utils::unInitGameGlobalValues() {
    protocolTablesDeinit();
    chatStoreDeinit();
    PackageLayer::freePackageGrids();
    if (VelmoraWorld::hasInstance()) VelmoraWorld::destroyInstance();
    statusNodeTreeRelease();
}

void Utils::pauseMusic() { eng::log("music paused"); }
void Utils::resumeMusic() { eng::log("music resumed"); }
void Utils::pauseVoice() { eng::log("voice paused"); }
void Utils::resumeVoice() { eng::log("voice resumed"); }
void Utils::stopVoice() {
    eng::log("voice stopped");
    JniUtil::stopPlayingRecord();
}

void replaceScene(eng::Scene* scene) { eng::Director::getInstance()->replaceScene(scene); }

void returnLogin() {
    if (VelmoraRole* role = GlobalData::getMainRole()) sendLeaveGame(role->roleId);
    Utils::unInitGameGlobalValues();
    Utils::stopVoice();
    replaceScene(MainSceneLayer::scene());
}

void exitGame() {
    GlobalData::freeMainRole();
    closeConnection();
    chatStoreDeinit();
    Utils::stopVoice();
    velmora_showMemLeak();
    eng::Director::getInstance()->end();
}
