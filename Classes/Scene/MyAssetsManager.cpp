/*
 * Downloads an update package over HTTP, checks it and installs it: a zip is unpacked over the
 * resource directory, an apk goes to the platform's installer. update() validates its input,
 * copies it into a Job and starts a detached worker, which runs the transfer and the unpacking.
 * Results and progress are posted to the main thread, where the delegate is told and dealmsg()
 * stores the outcome. An interrupted transfer can leave a part file and a record, from which a
 * later update() resumes. The remaining functions keep the version file, the stored result and the
 * search paths.
 */
#include "Scene/MyAssetsManager.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "Net/velmora_update.h"
#include "Scene/MyAssetsManagerDelegateProtocol.h"
#include "Scene/PartialDownload.h"
#include "Util/ChunkWriter.h"
#include "Util/JniUtil.h"
#include "Util/Md5.h"
#include "Util/Utils.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "eng/UserDefault.h"

namespace fs = std::filesystem;

// 1 GiB, counted over the whole package, including bytes kept from an earlier try.
int64_t MyAssetsManager::maxPackageBytes = int64_t{1} << 30;
// A transfer slower than one byte per second for this long is aborted by curl.
int MyAssetsManager::stallSeconds = 5;
bool MyAssetsManager::transfersAllowed = true;
std::string MyAssetsManager::trustedCertificates;

namespace {
// Counts downloads from update() until their final queued release has run, so a finished worker
// still counts while its results wait in the queue.
std::atomic<int> g_active{0};

bool startsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

bool isHttpUrl(const std::string& url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

// The error_code overload does not throw, and a file that is already missing is no error, so
// callers may remove paths without checking them first.
void removeQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Adapts the three callbacks given to create() to the delegate interface. An empty callback is
// skipped, so a caller may leave out what it does not need.
class DelegateProtocolImpl : public MyAssetsManagerDelegateProtocol {
public:
    DelegateProtocolImpl(std::function<void(int)> e, std::function<void(int)> p, std::function<void()> s)
        : error(std::move(e)), progress(std::move(p)), success(std::move(s)) {}
    void onError(MyAssetsManager::ErrorCode code) override {
        if (error) error(code);
    }
    void onProgress(int percent) override {
        if (progress) progress(percent);
    }
    void onSuccess() override {
        if (success) success();
    }

private:
    std::function<void(int)> error, progress;
    std::function<void()> success;
};
} // namespace

// What one download needs, copied on the main thread so that the worker reads nothing
// the main thread may change.
struct MyAssetsManager::Job {
    std::string url, md5, storage, packagePath, partPath, recordPath;
    int kind = 0;
    int64_t resumeFrom = 0;  // bytes already in the part file, asked for with Range
    CURL* curl = nullptr;

    // Transfer state, worker only.
    FILE* file = nullptr;
    Md5 digest;
    std::unique_ptr<ChunkWriter> writer;  // from the acceptance of the body on
    int64_t written = 0;  // bytes in the part file
    int64_t base = 0;     // bytes the transfer continues from (0, or resumeFrom on a 206)
    int lastPercent = 0;
    // accepted is set once, by the first body chunk that passes the status check. The other three
    // tell downLoad() why onBody() stopped the transfer, since curl reports each of them as the
    // same write error.
    bool accepted = false, rejected = false, writeFailed = false, overLimit = false;
    long status = 0;
    // -1 until a Content-Range header of the current response has been read, so a 206 without one
    // cannot match resumeFrom.
    int64_t rangeStart = -1;
};

MyAssetsManager::MyAssetsManager(const std::string& storage, const std::string& url, int v)
    : storagePath(storage), packageUrl(url), version(v) {
    checkStoragePath(storagePath);
}

MyAssetsManager::~MyAssetsManager() {
    if (ownsDelegate) delete delegate;
}

// The manager is autoreleased: a caller that wants it beyond the current pool must retain it. A
// running download holds its own reference.
MyAssetsManager* MyAssetsManager::create(const std::string& storage, const std::string& url, int v,
                                         std::function<void(int)> onError, std::function<void(int)> onProgress,
                                         std::function<void()> onSuccess) {
    auto* m = new MyAssetsManager(storage, url, v);
    m->delegate = new DelegateProtocolImpl(std::move(onError), std::move(onProgress), std::move(onSuccess));
    m->ownsDelegate = true;
    m->autorelease();
    return m;
}

// Paths are built by plain concatenation, so the slash must be there. An empty path stays empty
// instead of becoming the root directory, and update() refuses it.
void MyAssetsManager::checkStoragePath(std::string& path) {
    if (!path.empty() && path.back() != '/') path += '/';
}

void MyAssetsManager::setStoragePath(const std::string& path) {
    storagePath = path;
    checkStoragePath(storagePath);
}

int MyAssetsManager::activeDownloads() { return g_active.load(); }

// Clearing ownsDelegate keeps the destructor from deleting the delegate again. Messages still in
// the queue find a null delegate and skip it, and the flag makes the progress callback stop the
// transfer.
void MyAssetsManager::cancel() {
    if (ownsDelegate) delete delegate;
    ownsDelegate = false;
    delegate = nullptr;
    cancelled = true;
}

// Results go through the main-thread queue, in the order posted; the last post of a
// download releases the reference that update() took.
void MyAssetsManager::post(int what, int code) {
    // The message is allocated when the queued call runs, and dealmsg() deletes it. Capturing the
    // bare pointer relies on the reference taken in update(), whose release is posted after the
    // results.
    eng::Director::getInstance()->post([this, what, code] { dealmsg(new _Message{what, this}, code); });
}

void MyAssetsManager::sendErrorMessage(int code) {
    if (code < 0 || code > 4) return;
    post(3, code);
}

// Ends a download that got no worker: it undoes what update() set up, with the error posted before
// the release so that the manager still exists when the error is handled.
void MyAssetsManager::failEarly(int code, const char* why) {
    eng::log("%s", why);
    sendErrorMessage(code);
    downloading = false;
    eng::Director::getInstance()->post([this] {
        --g_active;
        release();
    });
}

void MyAssetsManager::update() {
    // Reading and setting the flag in one step makes a second call during a running download
    // return without effect.
    if (downloading.exchange(true)) return;
    updateRequested = true;
    // From here each way out must lead to exactly one posted release and one decrement of
    // g_active: failEarly() does it for the early returns, the worker for the rest.
    retain();
    ++g_active;
    cancelled = false;

    // The kind is the update offer's; only a manager without one goes by the URL.
    bool isZip = packageUrl.find(".zip") != std::string::npos;
    bool isApk = packageUrl.find(".apk") != std::string::npos;
    // Type 1 is a zip and type 2 an apk, whatever the URL says. Otherwise the first match decides,
    // so a URL holding both ".zip" and ".apk" counts as a zip.
    if (updateType == 1) packageKind = 0;
    else if (updateType == 2) packageKind = 1;
    else if (isZip) packageKind = 0;
    else if (isApk) packageKind = 1;
    else {
        failEarly(ERROR_DOWNLOAD, "no package url, or package is no zip or apk file");
        return;
    }
    // Kept in the manager as well as in the job, because handleUpdateSucceed() and setupApk()
    // build the package path from it later.
    tempFileName = packageKind == 0 ? kZipName : kApkName;
    if (storagePath.empty()) {
        failEarly(ERROR_CREATE_FILE, "no storage path for the package");
        return;
    }
    if (!isHttpUrl(packageUrl)) {
        failEarly(ERROR_DOWNLOAD, "package url is not http or https, refused");
        return;
    }
    if (!transfersAllowed) {
        failEarly(ERROR_DOWNLOAD, "downloads are switched off");
        return;
    }
    if (!md5.empty() && !Md5::isHexDigest(md5)) {
        failEarly(ERROR_DOWNLOAD, "package md5 is not 32 hex digits, download refused");
        return;
    }
    if (md5.empty()) eng::log("package %s comes without an md5; it is accepted unchecked", packageUrl.c_str());

    static bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;  // once, on the main thread
    // Created before the thread starts, so that a failure can still end in failEarly(). The handle
    // then belongs to the job, and downLoad() cleans it up on each of its paths.
    CURL* curl = curlReady ? curl_easy_init() : nullptr;
    if (!curl) {
        failEarly(ERROR_DOWNLOAD, "can not init curl");
        return;
    }

    auto* job = new Job;
    job->url = packageUrl;
    job->md5 = md5;
    job->kind = packageKind;
    job->curl = curl;
    job->storage = storagePath;
    job->packagePath = storagePath + tempFileName;
    job->partPath = job->packagePath + kPartSuffix;
    job->recordPath = job->packagePath + kRecordSuffix;
    // The rest of an interrupted download of the same package, when its bytes are whole.
    PartialDownload rec;
    std::error_code ec;
    // Resuming needs an md5, since only the digest of the whole package shows that old and new
    // bytes belong together.
    if (!md5.empty() && fs::exists(job->recordPath, ec) && PartialDownload::load(job->recordPath, rec)) {
        auto partSize = fs::file_size(job->partPath, ec);
        // The part file must have exactly the recorded size. ec is tested first because
        // file_size() returns a huge number on failure.
        if (!ec && rec.url == packageUrl && Md5::same(rec.md5, md5) && rec.size > 0 &&
            static_cast<int64_t>(partSize) == rec.size) {
            job->resumeFrom = rec.size;
            eng::log("resuming %s from byte %lld", packageUrl.c_str(), static_cast<long long>(rec.size));
        }
    }
    // Reached with 0 when there is nothing to resume or a check failed; both files go, so that no
    // stale record can later be paired with new bytes.
    if (job->resumeFrom == 0) {
        removeQuietly(job->partPath);
        removeQuietly(job->recordPath);
    }
    std::thread([this, job] { assetsManagerDownloadAndUncompress(job); }).detach();
}

// Runs on the worker thread. When downLoad() returns false it has already posted its error, so
// nothing more is sent here; an apk is only announced, as its installation is started on the main
// thread.
void MyAssetsManager::assetsManagerDownloadAndUncompress(Job* job) {
    if (downLoad(job)) {
        if (job->kind == 0) {
            if (unpackAtomically(job->storage, job->packagePath)) post(1, ERROR_NONE);
            else sendErrorMessage(ERROR_UNZIP);
        } else {
            post(4, ERROR_NONE);
        }
    }
    delete job;
    // The flag goes first: once the release is posted the manager may be gone.
    downloading = false;
    eng::Director::getInstance()->post([this] {
        --g_active;
        release();
    });
}

namespace {
size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* job = static_cast<MyAssetsManager::Job*>(user);
    // curl's header data has no terminating null, hence the copy by length.
    std::string line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
        job->rangeStart = -1;  // a new response (after a 100 Continue, say)
    } else if (startsWithNoCase(line, "content-range:")) {
        long long start = -1;
        // 14 is the length of "content-range:". From "Content-Range: bytes 600-999/1000" this
        // reads 600, which onBody() compares with the offset asked for.
        if (std::sscanf(line.c_str() + 14, " bytes %lld-", &start) == 1) job->rangeStart = start;
    }
    return size * n;
}
} // namespace

// The write callback: the status decides once whether the body is the package; then every
// byte goes to the part file and the digest, within the package limit.
static size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* job = static_cast<MyAssetsManager::Job*>(user);
    size_t bytes = size * n;
    // The headers have all arrived when the first body chunk does, so status and rangeStart are
    // final here. Returning 0 for a chunk makes curl abort the transfer.
    if (!job->accepted) {
        curl_easy_getinfo(job->curl, CURLINFO_RESPONSE_CODE, &job->status);
        // A 206 alone is not enough: a range starting elsewhere would be appended at the wrong
        // place and spoil the file.
        if (job->resumeFrom > 0 && job->status == 206 && job->rangeStart == job->resumeFrom) {
            job->base = job->resumeFrom;
        } else if (job->status == 200) {
            if (job->resumeFrom > 0) {
                // The server sends the whole package again: start over.
                eng::log("the server ignored the range; the package is downloaded again");
                // Reopening with "wb" empties the file that was opened for appending. If it fails,
                // file becomes null and the check below reports a write failure.
                job->file = std::freopen(job->partPath.c_str(), "wb", job->file);
                job->digest.hexDigest();  // restarts it
                job->written = 0;
            }
            job->base = 0;
        } else if (job->resumeFrom > 0 || job->status < 200 || job->status > 299) {
            job->rejected = true;
            return 0;
        }
        if (!job->file) {
            job->writeFailed = true;
            return 0;
        }
        job->accepted = true;
        job->writer = std::make_unique<ChunkWriter>(job->file, job->digest);
    }
    // written includes resumed bytes, and the test comes before the push, so the part file cannot
    // grow past the limit even when the server announced no length.
    if (job->written + static_cast<int64_t>(bytes) > MyAssetsManager::maxPackageBytes) {
        job->overLimit = true;
        return 0;
    }
    if (!job->writer->push(data, bytes)) {
        job->writeFailed = true;
        return 0;
    }
    job->written += static_cast<int64_t>(bytes);
    return bytes;
}

// Lives on downLoad()'s stack, which is enough because curl_easy_perform() blocks until the last
// callback has returned.
struct ProgressContext {
    MyAssetsManager* manager;
    MyAssetsManager::Job* job;
    std::atomic<bool>* cancelled;
};

static int assetsManagerProgressFunc(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* ctx = static_cast<ProgressContext*>(user);
    if (ctx->cancelled->load()) return 1;  // the screen is gone: stop the transfer
    if (total <= 0) return 0;
    MyAssetsManager::Job* job = ctx->job;
    // On a resumed transfer curl counts only the remainder. With 600 bytes kept, 400 to come and
    // 200 of them received, this gives (600 + 200) / (600 + 400), or 80 percent.
    double whole = static_cast<double>(job->base + total);
    int percent = static_cast<int>(static_cast<double>(job->base + now) / whole * 100.0);
    // curl calls this far more often than the number changes; posting only increases limits the
    // queue to at most one entry per percent.
    if (percent <= job->lastPercent) return 0;
    job->lastPercent = percent;
    MyAssetsManager* m = ctx->manager;
    // The delegate is looked up when the call runs on the main thread, not here, because cancel()
    // may have deleted it by then.
    eng::Director::getInstance()->post([m, percent] {
        if (MyAssetsManagerDelegateProtocol* d = m->getDelegate()) d->onProgress(percent);
    });
    eng::log("downloading... %d%%", percent);
    return 0;
}

// Returns true only with the finished package at packagePath. Each false return has posted one
// error and closed the file and the curl handle.
bool MyAssetsManager::downLoad(Job* job) {
    std::error_code ec;
    fs::create_directories(job->storage, ec);
    // A package left from an earlier update is stale now. Gone before the transfer, it is
    // not replaced by the rename at the end, which on some file systems first writes the
    // new file's whole contents out to disk to make the replacement safe.
    removeQuietly(job->packagePath);
    // Appending keeps the bytes to resume from; "wb" starts with an empty file.
    job->file = std::fopen(job->partPath.c_str(), job->resumeFrom > 0 ? "ab" : "wb");
    if (!job->file) {
        sendErrorMessage(ERROR_CREATE_FILE);
        eng::log("can not create file %s", job->partPath.c_str());
        curl_easy_cleanup(job->curl);
        return false;
    }
    if (job->resumeFrom > 0) {
        // The digest covers the whole package: the bytes kept from before come first.
        FILE* old = std::fopen(job->partPath.c_str(), "rb");
        char buf[65536];
        size_t got;
        int64_t read = 0;
        while (old && (got = std::fread(buf, 1, sizeof buf, old)) > 0) {
            job->digest.update(buf, got);
            read += static_cast<int64_t>(got);
        }
        if (old) std::fclose(old);
        job->written = read;
        if (read != job->resumeFrom) job->resumeFrom = 0;  // changed meanwhile: ask for it all
    }
    // Written before the transfer with the size at its start. If the process dies after more bytes
    // reached the disk, the sizes differ and the next update() starts over.
    if (!job->md5.empty()) PartialDownload{job->url, job->md5, job->written}.save(job->recordPath);

    ProgressContext ctx{this, job, &cancelled};
    CURL* c = job->curl;
    curl_easy_setopt(c, CURLOPT_URL, job->url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, job);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, job);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, assetsManagerProgressFunc);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ctx);
    // Without this curl may use signals for timeouts, which does not work in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallSeconds));
    // A redirect is not followed; its 3xx status is refused like any other status outside 2xx.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trustedCertificates.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, trustedCertificates.c_str());
    // This works from the length the server announces, which may be missing or cover only the
    // remainder, so onBody() counts the bytes itself as well.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxPackageBytes));
    std::string range;
    if (job->resumeFrom > 0) {
        range = std::to_string(job->resumeFrom) + "-";
        curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
    }
    CURLcode res = curl_easy_perform(c);
    if (!job->accepted) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &job->status);
    curl_easy_cleanup(c);
    job->curl = nullptr;
    // The writer works on the file and the digest, so it must be finished and gone before the file
    // is closed and the digest is read.
    if (job->writer && !job->writer->finish()) job->writeFailed = true;
    job->writer.reset();

    // onBody() is not called for an empty body, so accepted stays false; a 2xx status then counts
    // as success, unless a resume was asked for.
    bool statusOk = job->accepted || (!job->rejected && job->status >= 200 && job->status <= 299 && job->resumeFrom == 0);
    bool closed = job->file && std::fflush(job->file) == 0;
    // fclose() stands before closed in the condition, so the file is closed even when the flush
    // failed. Either failure can mean that buffered bytes did not reach the disk.
    closed = job->file && std::fclose(job->file) == 0 && closed;
    job->file = nullptr;

    bool ok = res == CURLE_OK && statusOk && closed && !job->writeFailed && !job->overLimit;
    if (ok && !job->md5.empty()) {
        std::string got = job->digest.hexDigest();
        if (!Md5::same(got, job->md5)) {
            eng::log("package %s does not match its md5, deleted", job->url.c_str());
            removeQuietly(job->partPath);
            removeQuietly(job->recordPath);
            sendErrorMessage(ERROR_DOWNLOAD);
            return false;
        }
    }
    if (ok) {
        // The package gets its final name only after the checks, so a file at packagePath is a
        // complete one. A successful rename also clears ec.
        fs::rename(job->partPath, job->packagePath, ec);
        removeQuietly(job->recordPath);
        if (ec) {
            eng::log("can not move %s into place: %s", job->partPath.c_str(), ec.message().c_str());
            removeQuietly(job->partPath);
            sendErrorMessage(ERROR_CREATE_FILE);
            return false;
        }
        eng::log("succeed downloading package %s", job->url.c_str());
        return true;
    }

    // A cut or a stall of an accepted body keeps its bytes for the next try; anything else
    // (a refused status, a full disk, a body over the limit, no md5 to check a resume by)
    // throws them away.
    bool keep = !job->md5.empty() && job->accepted && closed && !job->writeFailed && !job->overLimit &&
                job->written > 0;
    if (keep) {
        PartialDownload{job->url, job->md5, job->written}.save(job->recordPath);
    } else {
        removeQuietly(job->partPath);
        removeQuietly(job->recordPath);
    }
    eng::log("error when download package (%s, status %ld)", curl_easy_strerror(res), job->status);
    sendErrorMessage(ERROR_DOWNLOAD);
    return false;
}

// The archive is unpacked beside the live files and moved over them only when every
// entry has been written, so a broken archive leaves the installed resources as they were.
bool MyAssetsManager::unpackAtomically(const std::string& storage, const std::string& zipPath) {
    std::error_code ec;
    // The staging directory lies inside the storage directory, so the moves below are normally
    // plain renames within one file system. Remains of an earlier run are removed first.
    std::string staging = storage + kStagingName + "/";
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    if (ec || !Utils::unzip(staging, zipPath, "")) {
        fs::remove_all(staging, ec);
        return false;
    }
    bool ok = true;
    for (auto it = fs::recursive_directory_iterator(staging, ec); ok && !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // The path below the staging directory is kept: img/a.png in the archive ends up as
        // img/a.png under storage, replacing an existing file there.
        fs::path rel = fs::relative(it->path(), staging, ec);
        fs::path dest = fs::path(storage) / rel;
        if (it->is_directory(ec)) {
            fs::create_directories(dest, ec);
        } else {
            fs::create_directories(dest.parent_path(), ec);
            fs::rename(it->path(), dest, ec);
        }
        if (ec) {
            eng::log("can not move %s into place: %s", dest.c_str(), ec.message().c_str());
            ok = false;
        }
    }
    fs::remove_all(staging, ec);
    return ok;
}

// Runs on the main thread and owns msg. 1 means a zip has been installed, 3 an error with its
// code, 4 an apk ready to install; the outcome is stored before the delegate hears of it.
void MyAssetsManager::dealmsg(_Message* msg, int code) {
    switch (msg->what) {
    case 1:
        handleUpdateSucceed();
        break;
    case 2: {
        auto* rec = reinterpret_cast<ProgressRecord*>(msg->obj);
        if (rec->manager && rec->manager->delegate) rec->manager->delegate->onProgress(rec->percent);
        delete rec;
        break;
    }
    case 3:
        saveUpdateResult(updateType, packageUrl, responseCode, 1);
        if (delegate) delegate->onError(static_cast<ErrorCode>(code));
        break;
    case 4:
        // Success is stored and flushed before the installer is started, so it is on record even
        // if the process ends during the installation; a false return overwrites it with 1.
        saveUpdateResult(updateType, packageUrl, responseCode, 0);
        if (!setupApk()) saveUpdateResult(updateType, packageUrl, responseCode, 1);
        break;
    default:
        break;
    }
    delete msg;
}

// The delegate comes last, when the version file and the stored result have already been written,
// so it may read either of them.
void MyAssetsManager::handleUpdateSucceed() {
    std::string path = storagePath + tempFileName;
    if (std::remove(path.c_str()) != 0) eng::log("can not remove downloaded zip file %s", path.c_str());
    updateResVersionFile(version);
    saveUpdateResult(updateType, packageUrl, responseCode, 0);
    if (delegate) delegate->onSuccess();
}

bool MyAssetsManager::setupApk() { return JniUtil::setupApk(storagePath + tempFileName); }

namespace {
bool writeVersion(const std::string& dir, int v) {
    std::string path = dir + MyAssetsManager::kResVersionFile;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        eng::log("write file failed:%s", path.c_str());
        return false;
    }
    auto u = static_cast<uint32_t>(v);
    // Written byte by byte, lowest first, so the file does not depend on the processor's byte
    // order: version 258 becomes 2, 1, 0, 0.
    unsigned char le[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                           static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    bool ok = std::fwrite(le, 1, 4, f) == 4;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) eng::log("write file failed:%s", path.c_str());
    return ok;
}
} // namespace

bool MyAssetsManager::updateResVersionFile(int v) {
    bool ok = writeVersion(storagePath, v);
    // The version message reads the writable path's copy.
    std::string writable = Utils::getLocalResourcePath("");
    // The call stands before ok so that the second copy is written even when the first one failed;
    // the result is true only if both succeeded.
    if (!storagePath.empty() && storagePath != writable) ok = writeVersion(writable, v) && ok;
    return ok;
}

namespace {
// The version in dir's "res_version"; false when the file is missing or short.
bool readVersion(const std::string& dir, int* v) {
    std::string path = dir + MyAssetsManager::kResVersionFile;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char le[4];
    bool whole = std::fread(le, 1, 4, f) == 4;
    std::fclose(f);
    if (!whole) return false;
    *v = static_cast<int32_t>(uint32_t{le[0]} | (uint32_t{le[1]} << 8) | (uint32_t{le[2]} << 16) | (uint32_t{le[3]} << 24));
    return true;
}
} // namespace

// A missing or short file counts as version 1, the number unpackApkResource() writes for the
// bundled resources.
int MyAssetsManager::getResVersionCode() {
    int v = 1;
    return readVersion(Utils::getLocalResourcePath(""), &v) ? v : 1;
}

// True asks for unpacking: the probe resource must exist, and the storage directory must have no
// readable version or one of 0 or below.
bool MyAssetsManager::checkUnpackResource() {
    if (!eng::FileUtils::getInstance()->isFileExist(kProbeResource)) return false;
    int v = 0;
    if (!readVersion(storagePath, &v)) return true;
    return v <= 0;
}

bool MyAssetsManager::unpackApkResource() {
    // The version is written only after a complete unpacking, so on a first run that fails
    // checkUnpackResource() asks for it again.
    if (!Utils::unzip(storagePath, JniUtil::getApkPath(), "assets/")) return false;
    return updateResVersionFile(1);
}

void MyAssetsManager::saveUpdateResult(int type, const std::string& url, const std::string& rspCode, int result) {
    auto* ud = eng::UserDefault::getInstance();
    ud->setIntegerForKey(kRetTypeKey, type);
    ud->setStringForKey(kRetUrlKey, url);
    ud->setStringForKey(kRetRspCodeKey, rspCode);
    ud->setIntegerForKey(kRetCodeKey, result);
    ud->flush();
}

void MyAssetsManager::sendUpdateResultToServer() {
    auto* ud = eng::UserDefault::getInstance();
    std::string url = ud->getStringForKey(kRetUrlKey);
    // An empty URL means that no result is waiting. The call below empties the stored one, so an
    // outcome is not reported again at the next start.
    if (!url.empty())
        update_sendUpdateResult(ud->getIntegerForKey(kRetTypeKey), url.c_str(),
                                ud->getStringForKey(kRetRspCodeKey).c_str(), ud->getIntegerForKey(kRetCodeKey));
    saveUpdateResult(0, "", "", 0);
}

void MyAssetsManager::setSearchResourcePath(const std::string& path) {
    std::string p = path;
    if (!p.empty() && p.back() != '/') p += '/';
    eng::FileUtils* fu = eng::FileUtils::getInstance();
    std::vector<std::string> paths = fu->getSearchPaths();
    // Removing the path before inserting it moves an already listed one to the front without a
    // duplicate: a/, b/ with b/ given becomes b/, a/. The slash added above makes the comparison
    // match entries set here before.
    paths.erase(std::remove(paths.begin(), paths.end(), p), paths.end());
    paths.insert(paths.begin(), p);
    fu->setSearchPaths(std::move(paths));
}
