#pragma once
// The hot-update manager: downloads one package over HTTP on a worker thread, checks it
// against its md5, unpacks a zip of resources into the storage path or hands an
// application package to the host, and keeps the resource version ("res_version") and the
// result of the last update (four stored settings). Results reach the delegate on the
// main thread, in the order they happened.
//
// An interrupted download keeps its bytes in "<package>.part" with a record beside it;
// the next update of the same URL and md5 asks for the rest only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "eng/Node.h"

class MyAssetsManagerDelegateProtocol;

class MyAssetsManager : public eng::Node {
public:
    enum ErrorCode { ERROR_CREATE_FILE = 0, ERROR_DOWNLOAD = 1, ERROR_UNZIP = 3, ERROR_NONE = 5 };

    // What the worker hands to the main thread: 1 zip installed, 2 progress, 3 error,
    // 4 application package ready.
    struct _Message {
        int what;
        MyAssetsManager* obj;
    };
    struct ProgressRecord {
        int percent;
        MyAssetsManager* manager;
    };

    // Stored result of the last update, reported to the update service at the next start.
    static constexpr const char* kRetTypeKey = "velmora_update_ret_type";
    static constexpr const char* kRetUrlKey = "velmora_update_ret_url";
    static constexpr const char* kRetRspCodeKey = "velmora_update_ret_rspcode";
    static constexpr const char* kRetCodeKey = "velmora_update_ret_code";
    static constexpr const char* kResVersionFile = "res_version";
    static constexpr const char* kZipName = "velmora_update.zip";
    static constexpr const char* kApkName = "velmora_update.apk";
    static constexpr const char* kPartSuffix = ".part";
    static constexpr const char* kRecordSuffix = ".part.info";
    static constexpr const char* kStagingName = ".velmora_staging";
    static constexpr const char* kProbeResource = "animation/mzn.plist";

    // Limits of a transfer; tests shorten them.
    static int64_t maxPackageBytes;  // 1 GiB: a longer body aborts the transfer
    static int stallSeconds;         // slower than 1 byte/s for this long aborts it (5)
    // Off, every update fails at once as a download error: for fuzzing the update
    // decision, whose package URLs must not reach the network.
    static bool transfersAllowed;
    // The certificate authorities (a PEM file) an HTTPS server must be signed by; empty:
    // the system's. Tests trust their own.
    static std::string trustedCertificates;

    // Not autoreleased; the update decision autoreleases it.
    MyAssetsManager(const std::string& storagePath, const std::string& packageUrl, int version);
    ~MyAssetsManager() override;

    // A manager whose delegate forwards to the three callbacks (owned by the manager); it
    // decides the package kind by its URL. Autoreleased.
    static MyAssetsManager* create(const std::string& storagePath, const std::string& packageUrl, int version,
                                   std::function<void(int)> onError, std::function<void(int)> onProgress,
                                   std::function<void()> onSuccess);

    // Set by the update decision. 1 resources (a zip), 2 application package; 0 for a
    // manager made by create, whose URL decides.
    int updateType = 0;
    std::string responseCode;
    // The package's md5 as the update service gave it: 32 hex digits, or empty.
    std::string md5;

    void setDelegate(MyAssetsManagerDelegateProtocol* d) { delegate = d; }  // not owned
    MyAssetsManagerDelegateProtocol* getDelegate() const { return delegate; }
    const std::string& getPackageUrl() const { return packageUrl; }
    void setPackageUrl(const std::string& url) { packageUrl = url; }
    const std::string& getStoragePath() const { return storagePath; }
    void setStoragePath(const std::string& path);
    int getVersion() const { return version; }
    void setConnectionTimeout(unsigned int t) { connectionTimeout = t; }
    unsigned int getConnectionTimeout() const { return connectionTimeout; }
    // 0 zip, 1 application package, 2 none yet.
    int getPackageKind() const { return packageKind; }
    const std::string& getTempFileName() const { return tempFileName; }

    // Starts the download and installation; returns at once. Ignored while one runs.
    using eng::Node::update;
    virtual void update();
    bool isDownloading() const { return downloading.load(); }
    // update() has been called on this manager.
    bool isUpdateRequested() const { return updateRequested; }
    // The screen that started the download is going: no delegate is called from now on,
    // and a running transfer stops within a second. The failure is still stored.
    void cancel();
    // Downloads whose worker or posted results have not finished, in the process.
    static int activeDownloads();

    // The installed resource version from "res_version" in the writable path; 1 when
    // none is recorded (a missing or short file).
    static int getResVersionCode();
    // The first run: the probe resource is found and "res_version" in the storage path
    // is missing, short or not above 0.
    bool checkUnpackResource();
    // Unpacks the "assets/" entries of the host's application package into the storage
    // path; on success records version 1.
    bool unpackApkResource();
    // "res_version" in the storage path (and in the writable path, when that differs),
    // little-endian.
    bool updateResVersionFile(int v);
    static void saveUpdateResult(int type, const std::string& url, const std::string& rspCode, int result);
    // Sends the stored result (update message 9) when one is stored, then clears it.
    static void sendUpdateResultToServer();
    // Puts the path at the front of the resource search paths, once.
    static void setSearchResourcePath(const std::string& path);
    void setSearchPath() { setSearchResourcePath(storagePath); }

    // Main thread: what the worker posted. Deletes the message.
    void dealmsg(_Message* msg, int code);
    void handleUpdateSucceed();
    // True when the host took the package.
    bool setupApk();

    struct Job;  // one download's state, shared by the worker's callbacks

private:
    void assetsManagerDownloadAndUncompress(Job* job);
    bool downLoad(Job* job);
    static bool unpackAtomically(const std::string& storage, const std::string& zipPath);
    void sendErrorMessage(int code);
    void post(int what, int code);
    void failEarly(int code, const char* why);
    static void checkStoragePath(std::string& path);

    std::string storagePath;
    std::string tempFileName;
    int packageKind = 2;
    std::string packageUrl;
    int version;
    unsigned int connectionTimeout = 0;
    MyAssetsManagerDelegateProtocol* delegate = nullptr;
    std::atomic<bool> downloading{false};
    std::atomic<bool> cancelled{false};
    bool ownsDelegate = false;
    bool updateRequested = false;
};
