/*
 * Keeps the session's values in static members and passes the account details on to lasting
 * storage. The plain values are simply set and read, while the main role is reference counted: one
 * reference is held from setMainRole until another role replaces it or freeMainRole is called. The
 * local account name and account go through the settings helpers, the password through the
 * protected store.
 */
#include "Common/GlobalData.h"

#include <cstring>
#include <utility>

#include "Model/VelmoraRole.h"
#include "eng/ProtectedStore.h"
#include "eng/UserDefault.h"

int GlobalData::velmora_serverVersion = 0;
char GlobalData::account[1024] = {};
VelmoraRole* GlobalData::mainRole = nullptr;
int GlobalData::velmora_curLine = 0;
int GlobalData::maxSpeechTime = 5;
int GlobalData::speechVolumePercent = 0;
Velmora_Protocal_1_7 GlobalData::basicInfo = {};
bool GlobalData::newplayerEnter = false;

namespace {

// Every change of the stored settings is on storage at once; the password goes only to
// the protected store (the session's keyring on the desktop; memory for this run only
// where no keyring answers), never to the settings file.
void settingsSetString(const char* key, const char* value) {
    // Null is written as an empty text, so it replaces the old value instead of leaving it in
    // place.
    eng::UserDefault::getInstance()->setStringForKey(key, value ? value : "");
}

std::string settingsGetString(const char* key) { return eng::UserDefault::getInstance()->getStringForKey(key); }

void protectedStoreSet(const char* key, const char* value) {
    eng::ProtectedStore::getInstance()->setString(key, value ? value : "");
}

std::string protectedStoreGet(const char* key) { return eng::ProtectedStore::getInstance()->getString(key); }

} // namespace

void GlobalData::setServerVersion(int v) { velmora_serverVersion = v; }
int GlobalData::getServerVersion() { return velmora_serverVersion; }

void GlobalData::setAccount(const char* text) {
    // strncpy adds no terminator when it fills its limit, so the last byte must stay zero from
    // this clearing. A text of 2000 bytes keeps its first 1023 and still ends properly. The text
    // must not point into account itself, or it would be wiped before the copy.
    std::memset(account, 0, sizeof account);
    if (text) std::strncpy(account, text, sizeof account - 1);
}

// Points at the shared buffer, so the text seen through it changes with the next setAccount.
const char* GlobalData::getAccount() { return account; }

void GlobalData::setMainRole(VelmoraRole* role) {
    if (role == mainRole) return;  // releasing it first could free the role we are asked to keep
    if (mainRole) {
        // Releasing need not destroy the role, as others may hold it too; without this it could go
        // on walking.
        mainRole->stopMove();
        mainRole->release();
    }
    mainRole = role;
    // Null is allowed and leaves no main role.
    if (mainRole) mainRole->retain();
}

VelmoraRole* GlobalData::getMainRole() { return mainRole; }

void GlobalData::freeMainRole() {
    if (!mainRole) return;
    VelmoraRole* role = mainRole;
    // Cleared before the release, so that code run by the role's destruction finds no main role
    // rather than a dying one. Unlike setMainRole, this does not stop the walk.
    mainRole = nullptr;
    role->release();
}

void GlobalData::setCurLine(int line) { velmora_curLine = line; }
int GlobalData::getCurLine() { return velmora_curLine; }

void GlobalData::setLocalAccountName(const char* name) { settingsSetString(kAccountNameKey, name); }
void GlobalData::setLocalAccountPwd(const char* pwd) { protectedStoreSet(kAccountPwdKey, pwd); }
void GlobalData::setLocalAccount(const char* acc) { settingsSetString(kAccountKey, acc); }
std::string GlobalData::getLocalAccountName() { return settingsGetString(kAccountNameKey); }
std::string GlobalData::getLocalAccountPwd() { return protectedStoreGet(kAccountPwdKey); }
void GlobalData::loadLocalAccountPwd(std::function<void(const std::string&)> done) {
    // The request returns without the password; callers must carry on from done.
    eng::ProtectedStore::getInstance()->getStringAsync(kAccountPwdKey, std::move(done));
}
std::string GlobalData::getLocalAccount() { return settingsGetString(kAccountKey); }

void GlobalData::setMaxSpeechTime(int seconds) { maxSpeechTime = seconds; }
int GlobalData::getMaxSpeechTime() { return maxSpeechTime; }
void GlobalData::setSpeechVolumePercent(int percent) { speechVolumePercent = percent; }
int GlobalData::getSpeechVolumePercent() { return speechVolumePercent; }

void GlobalData::setBasicInfo(const Velmora_Protocal_1_7& info) { basicInfo = info; }
// A reference to the shared copy: the next setBasicInfo changes what the caller sees.
const Velmora_Protocal_1_7& GlobalData::getBasicInfo() { return basicInfo; }

void GlobalData::setNewPlayerEnter(bool on) { newplayerEnter = on; }
bool GlobalData::isNewPlayerEnter() { return newplayerEnter; }
