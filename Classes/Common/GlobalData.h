#pragma once
#include <functional>
#include <string>

#include "Net/Velmora_Protocal_1_7.h"

class VelmoraRole;

// The shared state of the logged-in game. Static only; main thread only.
class GlobalData {
public:
    GlobalData() = delete;

    static void setServerVersion(int v);
    static int getServerVersion();

    // Keeps at most 1023 bytes; null leaves it empty.
    static void setAccount(const char* account);
    static const char* getAccount();

    // Stops the walk of the role held and releases it, then retains the new one. The role
    // already held is kept as it is.
    static void setMainRole(VelmoraRole* role);
    static VelmoraRole* getMainRole();
    static void freeMainRole();

    static void setCurLine(int line);
    static int getCurLine();

    // The account of the last successful account request, in the stored settings. The
    // password goes only to the protected store, never to the settings in plain text.
    static void setLocalAccountName(const char* name);
    static void setLocalAccountPwd(const char* pwd);
    static void setLocalAccount(const char* account);
    static std::string getLocalAccountName();
    // Waits for the keyring when the password is not at hand: not from the frame loop.
    static std::string getLocalAccountPwd();
    // The password ("" when none) to done on the main thread, at once or in a later frame.
    static void loadLocalAccountPwd(std::function<void(const std::string&)> done);
    static std::string getLocalAccount();

    static void setMaxSpeechTime(int seconds);
    static int getMaxSpeechTime();
    static void setSpeechVolumePercent(int percent);
    static int getSpeechVolumePercent();

    static void setBasicInfo(const Velmora_Protocal_1_7& info);
    static const Velmora_Protocal_1_7& getBasicInfo();

    static void setNewPlayerEnter(bool on);
    static bool isNewPlayerEnter();

    static constexpr const char* kAccountNameKey = "velmora_account_name_key";
    static constexpr const char* kAccountPwdKey = "velmora_account_pwd_key";
    static constexpr const char* kAccountKey = "velmora_account_key";

private:
    static int velmora_serverVersion;
    static char account[1024];
    static VelmoraRole* mainRole;
    static int velmora_curLine;
    static int maxSpeechTime;
    static int speechVolumePercent;
    static Velmora_Protocal_1_7 basicInfo;
    static bool newplayerEnter;
};
