#pragma once
// The hot-update manager: downloads one package and installs it. This holds what the
// update decision sets up; the transfer itself is not part of the client yet, so update
// only records the request.
#include <string>

#include "eng/Node.h"

class MyAssetsManagerDelegateProtocol;

class MyAssetsManager : public eng::Node {
public:
    enum ErrorCode { ERROR_CREATE_FILE = 0, ERROR_DOWNLOAD = 1, ERROR_UNZIP = 3, ERROR_NONE = 5 };

    // Stored result of the last update, reported to the update service at the next start.
    static constexpr const char* kRetTypeKey = "velmora_update_ret_type";
    static constexpr const char* kRetUrlKey = "velmora_update_ret_url";
    static constexpr const char* kRetRspCodeKey = "velmora_update_ret_rspcode";
    static constexpr const char* kRetCodeKey = "velmora_update_ret_code";
    static constexpr const char* kResVersionFile = "res_version";

    // Not autoreleased; the update decision autoreleases it.
    MyAssetsManager(const std::string& storagePath, const std::string& packageUrl, int version);

    // Set by the update decision. 1 resources, 2 application package.
    int updateType = 0;
    std::string responseCode;
    // The package's md5 as the update service gave it: the download must match it before
    // anything is unpacked or installed.
    std::string md5;

    void setDelegate(MyAssetsManagerDelegateProtocol* d) { delegate = d; }  // not owned
    MyAssetsManagerDelegateProtocol* getDelegate() const { return delegate; }
    const std::string& getPackageUrl() const { return packageUrl; }
    const std::string& getStoragePath() const { return storagePath; }
    int getVersion() const { return version; }

    // Starts the download and installation; returns at once.
    virtual void update();
    bool isUpdateRequested() const { return updateRequested; }

    // The installed resource version from "res_version" in the writable path; 1 when
    // none is recorded.
    static int getResVersionCode();
    static void saveUpdateResult(int type, const std::string& url, const std::string& rspCode, int result);
    // Sends the stored result (update message 9) when one is stored, then clears it.
    static void sendUpdateResultToServer();

private:
    std::string storagePath;
    std::string packageUrl;
    int version;
    MyAssetsManagerDelegateProtocol* delegate = nullptr;
    bool updateRequested = false;
};
