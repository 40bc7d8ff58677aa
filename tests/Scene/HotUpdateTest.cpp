// The hot-update manager against a real HTTP server on loopback: download, md5, resume,
// unpack, the stored result and the version file, and every way a server can fail it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Scene/MainSceneLayer.h"
#include "Scene/MyAssetsManager.h"
#include "Scene/MyAssetsManagerDelegateProtocol.h"
#include "Scene/PartialDownload.h"
#include "Util/Md5.h"
#include "Util/Utils.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Ref.h"
#include "eng/Scene.h"
#include "eng/TempRoots.h"
#include "eng/UserDefault.h"
#include "support/FramePump.h"
#include "support/HttpTestServer.h"
#include "support/LoopbackPeer.h"
#include "support/ShownTexts.h"
#include "support/TlsTestFront.h"
#include "support/ZipWriter.h"

namespace fs = std::filesystem;

namespace {
// Runs whole updates against a scripted local server and compares the callbacks, the stored result
// and the files on disk with what each answer should lead to. A test registers a route, makes a
// manager that reports to the fixture's spy, starts it and pumps frames until the outcome is in
// and no download is active. The limits and trusted certificates are static and the result lives
// in the shared user defaults, so changed values have to be put back between tests or cases. The
// last two tests need no transfer: they check the first-run decision, the version file and the
// search paths.
struct Spy : MyAssetsManagerDelegateProtocol {
    std::vector<int> progress;
    std::vector<int> errors;
    int successes = 0;
    void onError(MyAssetsManager::ErrorCode c) override { errors.push_back(c); }
    void onProgress(int p) override { progress.push_back(p); }
    void onSuccess() override { ++successes; }
    bool done() const { return successes > 0 || !errors.empty(); }
};

// The writer works on a path, so the archive goes through a temporary file that is read back and
// removed. The process id in its name keeps test processes running side by side from overwriting
// each other's file.
std::string zipBytes(const std::vector<testsupport::ZipEntry>& entries) {
    std::string path = (fs::temp_directory_path() / ("velmora-hot-" + std::to_string(::getpid()) + ".zip")).string();
    EXPECT_TRUE(testsupport::writeZip(path, entries));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    return bytes;
}

// A file that is missing or cannot be opened reads as an empty string, so the comparison in the
// test fails instead of the read.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class HotUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        // One second lets the stall cases end quickly; TearDown puts back 5.
        MyAssetsManager::stallSeconds = 1;
        storage = roots.writablePath();
        // Large enough for many progress steps; stored, so the size is what is served.
        big = std::string(600 * 1024, '\0');
        // The bytes follow a pattern instead of being all alike, so damaged or wrongly joined
        // content shows up. For i = 1, 7919 >> 3 is 989, whose low byte is 221.
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
        package = zipBytes({{"a.txt", "alpha"}, {"dir/", ""}, {"dir/b.txt", "beta"}, {"big.bin", big}});
        md5 = Md5::of(package);
    }
    void TearDown() override {
        // Downloads must have ended before the fixture goes, since a manager holds a plain pointer
        // to the spy and reads from the server. Waiting first also keeps the limits below from
        // changing under a running transfer.
        EXPECT_TRUE(support::pumpUntil([] { return MyAssetsManager::activeDownloads() == 0; }, 15000));
        MyAssetsManager::stallSeconds = 5;
        MyAssetsManager::maxPackageBytes = int64_t{1} << 30;
    }

    HttpTestServer::Route zipRoute(int bytesPerSecond = 0) const {
        HttpTestServer::Route r;
        r.body = package;
        r.bytesPerSecond = bytesPerSecond;
        return r;
    }
    // A manager like the update decision makes: type 1, a response code, the md5.
    MyAssetsManager* manager(const std::string& url, const std::string& digest, const std::string& where = "") {
        // An empty path means the default storage here, so a test that wants a truly empty path
        // has to set it on the manager afterwards. Version 7 is what a successful update writes to
        // res_version.
        auto* m = new MyAssetsManager(where.empty() ? storage : where, url, 7);
        // The caller gets no reference of its own. A test that uses the manager after pumping
        // frames must hold it in a RefPtr.
        m->autorelease();
        m->updateType = 1;
        m->responseCode = "rsp-9";
        m->md5 = digest;
        m->setDelegate(&spy);
        return m;
    }
    // Waits for the outcome and for the end of the download, so the files can be checked without a
    // race; false means the time ran out. It does not suit an application package that is handed
    // to the host, because the spy then hears neither success nor error and the wait would time
    // out.
    bool run(MyAssetsManager* m, int timeoutMs = 15000) {
        m->update();
        return support::pumpUntil([&] { return spy.done() && MyAssetsManager::activeDownloads() == 0; }, timeoutMs);
    }
    // The default -9 tells a result that was never stored from the stored 0 for success and 1 for
    // failure.
    int storedCode() const { return eng::UserDefault::getInstance()->getIntegerForKey(MyAssetsManager::kRetCodeKey, -9); }
    // Names the temporary files still in storage, in the fixed order of the loop. Tests compare
    // whole lists, so the part must stay ahead of its record.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const char* name : {MyAssetsManager::kZipName, "velmora_update.zip.part", "velmora_update.zip.part.info",
                                 MyAssetsManager::kStagingName})
            if (fs::exists(storage + name)) found.push_back(name);
        return found;
    }

    eng::TempRoots roots;
    HttpTestServer http;
    Spy spy;
    std::string storage, big, package, md5;
};
} // namespace

TEST_F(HotUpdate, AZipIsDownloadedCheckedAndUnpackedWithRisingProgress) {
    // At 2 MiB per second the package of a little over 600 KiB takes about 0.3 s, long enough for
    // more than one progress report.
    http.serve("/res.zip", zipRoute(2 * 1024 * 1024));
    MyAssetsManager* m = manager(http.url("/res.zip"), md5);
    // The md5 may come in capitals: it is still the same digest.
    for (char& c : m->md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(run(m));
    EXPECT_EQ(spy.successes, 1);
    EXPECT_TRUE(spy.errors.empty());
    ASSERT_FALSE(spy.progress.empty());
    EXPECT_GT(spy.progress.size(), 2u) << "a throttled transfer reports as it goes";
    // Whole percentages that start above 0, rise strictly and end at 100 can number at most 100.
    EXPECT_LE(spy.progress.size(), 100u);
    EXPECT_GT(spy.progress.front(), 0) << "0 % is never reported";
    for (size_t i = 1; i < spy.progress.size(); ++i) EXPECT_GT(spy.progress[i], spy.progress[i - 1]);
    EXPECT_EQ(spy.progress.back(), 100);

    EXPECT_EQ(readAll(storage + "a.txt"), "alpha");
    EXPECT_EQ(readAll(storage + "dir/b.txt"), "beta");
    // Comparing inside EXPECT_TRUE keeps a failure from printing 600 KiB of binary data.
    EXPECT_TRUE(readAll(storage + "big.bin") == big);
    // The length is given because the text holds zero bytes; without it the string would end after
    // the first byte.
    EXPECT_EQ(readAll(storage + "res_version"), std::string("\x07\x00\x00\x00", 4)) << "little-endian";
    EXPECT_EQ(MyAssetsManager::getResVersionCode(), 7);
    auto* ud = eng::UserDefault::getInstance();
    EXPECT_EQ(ud->getIntegerForKey(MyAssetsManager::kRetTypeKey), 1);
    EXPECT_EQ(ud->getStringForKey(MyAssetsManager::kRetUrlKey), http.url("/res.zip"));
    EXPECT_EQ(ud->getStringForKey(MyAssetsManager::kRetRspCodeKey), "rsp-9");
    EXPECT_EQ(storedCode(), 0);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
}

TEST_F(HotUpdate, WithoutALengthThereIsNoProgressAndTheResultStillArrives) {
    HttpTestServer::Route r = zipRoute(2 * 1024 * 1024);
    // Without a declared length there is no total to take a percentage of, so the spy must see no
    // progress at all, not even 100.
    r.sendContentLength = false;
    http.serve("/res.zip", r);
    ASSERT_TRUE(run(manager(http.url("/res.zip"), md5)));
    EXPECT_EQ(spy.successes, 1);
    EXPECT_TRUE(spy.progress.empty());
}

TEST_F(HotUpdate, FailuresReportTheirCodeStoreAFailureAndLeaveNoPartialPackage) {
    std::string wrongMd5(32, 'a');
    struct Case {
        const char* name;
        HttpTestServer::Route route;
        std::string url;     // empty: the route on the test server
        std::string digest;  // the offer's md5
        std::string storage; // empty: the writable path
        int code;
    };
    // The body remains the valid package, so a failure in these cases can only come from the
    // status.
    auto status = [&](int s, const char* location = "") {
        HttpTestServer::Route r = zipRoute();
        r.status = s;
        r.location = location;
        return r;
    };
    HttpTestServer::Route stall = zipRoute();
    // The server goes quiet after 1000 bytes. This case has no md5, so there is nothing to check a
    // resume by and the part must not be kept.
    stall.stallAfter = 1000;
    HttpTestServer::Route lying = zipRoute();
    // The server promises 5000 bytes more than it sends, so the transfer ends early with a
    // matching md5 still on offer. That is the one case here that keeps its part for a resume.
    lying.declaredLength = static_cast<int64_t>(package.size()) + 5000;
    HttpTestServer::Route corrupt = zipRoute();
    // The body starts like a zip entry but holds no archive. With no md5 in its case, the download
    // itself passes and the failure comes from unpacking.
    corrupt.body = "PK\x03\x04 this is not an archive";
    // The path leads through a plain file as if it were a directory, so nothing can be created
    // below it.
    std::string fileAsDir = roots.writeFile("plain-file", "x") + "/sub/";
    std::vector<Case> cases = {
        {"unwritable storage", zipRoute(), "", md5, fileAsDir, MyAssetsManager::ERROR_CREATE_FILE},
        {"refused port", {}, "http://127.0.0.1:" + std::to_string(LoopbackPeer::refusedPort()) + "/r.zip", md5, "",
         MyAssetsManager::ERROR_DOWNLOAD},
        {"404", status(404), "", md5, "", MyAssetsManager::ERROR_DOWNLOAD},
        {"302 is not followed", status(302, "/elsewhere.zip"), "", md5, "", MyAssetsManager::ERROR_DOWNLOAD},
        {"500", status(500), "", md5, "", MyAssetsManager::ERROR_DOWNLOAD},
        {"md5 mismatch", zipRoute(), "", wrongMd5, "", MyAssetsManager::ERROR_DOWNLOAD},
        {"md5 in another form refuses the download", zipRoute(), "", "0f1e", "", MyAssetsManager::ERROR_DOWNLOAD},
        {"stall", stall, "", "", "", MyAssetsManager::ERROR_DOWNLOAD},
        {"shorter than its length", lying, "", md5, "", MyAssetsManager::ERROR_DOWNLOAD},
        {"not http", {}, "ftp://127.0.0.1/r.zip", md5, "", MyAssetsManager::ERROR_DOWNLOAD},
        {"empty url", {}, "", md5, "", MyAssetsManager::ERROR_DOWNLOAD},
        {"empty storage path", zipRoute(), "", md5, "-", MyAssetsManager::ERROR_CREATE_FILE},
        {"corrupt zip", corrupt, "", "", "", MyAssetsManager::ERROR_UNZIP},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        spy = Spy();
        std::string path = "/case" + std::to_string(i) + ".zip";
        http.serve(path, c.route);
        // An empty url field normally stands for the route on the test server, so the case that
        // really wants an empty url has to be told apart by its name.
        std::string url = c.url.empty() && std::string(c.name) != "empty url" ? http.url(path) : c.url;
        // Success is stored beforehand, so the 1 checked below must have been written by this case
        // and not left over from the one before.
        MyAssetsManager::saveUpdateResult(0, "", "", 0);
        auto* m = manager(url, c.digest, c.storage == "-" ? "" : c.storage);
        // The manager was made with the default storage, because the helper reads an empty path
        // that way; "-" marks the case that needs the path emptied afterwards.
        if (c.storage == "-") m->setStoragePath("");
        ASSERT_TRUE(run(m)) << "no silent stall";
        EXPECT_EQ(spy.successes, 0);
        ASSERT_EQ(spy.errors.size(), 1u);
        EXPECT_EQ(spy.errors[0], c.code);
        EXPECT_EQ(storedCode(), 1);
        if (std::string(c.name) == "md5 in another form refuses the download") {
            size_t asked = 0;
            // The server's list grows over all cases, so only requests for this case's own path
            // are counted.
            for (const HttpTestServer::Request& r : http.requests()) asked += r.path == path;
            EXPECT_EQ(asked, 0u) << "refused before any transfer";
        }
        std::vector<std::string> left = leftovers();
        if (c.code == MyAssetsManager::ERROR_UNZIP) {
            // The downloaded archive stays for inspection; nothing of it reaches the live files.
            EXPECT_EQ(left, std::vector<std::string>{MyAssetsManager::kZipName});
            fs::remove(storage + MyAssetsManager::kZipName);
        } else if (std::string(c.name) == "shorter than its length") {
            // A cut: the bytes stay, with their record, for the next try to resume.
            EXPECT_EQ(left, (std::vector<std::string>{"velmora_update.zip.part", "velmora_update.zip.part.info"}));
        } else {
            EXPECT_TRUE(left.empty()) << left.front();
        }
        // What the cut transfer left must not be found by the next case; removing a file that is
        // not there does no harm.
        fs::remove(storage + "velmora_update.zip.part");
        fs::remove(storage + "velmora_update.zip.part.info");
    }
}

TEST_F(HotUpdate, AnHttpsPackageIsTakenOnlyFromAServerItsCertificateVouchesFor) {
    http.serve("/res.zip", zipRoute());
    // The same self-signed server twice: named for the address the URL uses, and for
    // another name only.
    TlsTestFront right(http.port(), "IP:127.0.0.1", roots.root());
    // The empty file is written only to get a directory of its own for the second front, apart
    // from the one the first front was given.
    std::string otherDir = roots.writeFile("other/x", "") ;
    otherDir = fs::path(otherDir).parent_path().string();
    TlsTestFront wrongName(http.port(), "DNS:elsewhere.test", otherDir);
    ASSERT_TRUE(right.listening());
    ASSERT_TRUE(wrongName.listening());
    struct Case {
        const char* name;
        TlsTestFront* server;
        std::string trusted;  // the authorities the client trusts; empty: the system's
        bool accepted;
    } cases[] = {
        {"its certificate trusted", &right, right.certificateFile(), true},
        {"an unknown authority is refused", &right, "", false},
        {"another server's authority is refused", &right, wrongName.certificateFile(), false},
        {"a trusted certificate for another name is refused", &wrongName, wrongName.certificateFile(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spy = Spy();
        MyAssetsManager::saveUpdateResult(0, "", "", 0);
        MyAssetsManager::trustedCertificates = c.trusted;
        ASSERT_TRUE(run(manager(c.server->url("/res.zip"), md5)));
        // The setting is static, so it is cleared right after the run and the next case starts
        // from its own choice.
        MyAssetsManager::trustedCertificates.clear();
        if (c.accepted) {
            EXPECT_EQ(spy.successes, 1);
            EXPECT_EQ(readAll(storage + "a.txt"), "alpha");
            EXPECT_EQ(storedCode(), 0);
        } else {
            EXPECT_EQ(spy.successes, 0);
            EXPECT_EQ(spy.errors, std::vector<int>{MyAssetsManager::ERROR_DOWNLOAD});
            EXPECT_EQ(storedCode(), 1);
        }
        // The unpacked file is removed so that a later case cannot pass on a copy left by an
        // earlier one.
        fs::remove(storage + "a.txt");
        EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    }
    // Only the trusted case reached the plain server behind.
    EXPECT_EQ(http.requests().size(), 1u);
}

TEST_F(HotUpdate, AStallIsAbortedAfterTheLowSpeedTimeOfFiveSeconds) {
    // SetUp shortens the limit to 1 s, so this test sets the full 5 s before it starts its
    // download.
    MyAssetsManager::stallSeconds = 5;
    HttpTestServer::Route stall = zipRoute();
    stall.stallAfter = 100;
    http.serve("/res.zip", stall);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(run(manager(http.url("/res.zip"), md5), 20000));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(spy.errors, std::vector<int>{MyAssetsManager::ERROR_DOWNLOAD});
    // The lower bound leaves half a second of slack for timing, and the 20 s wait above is the
    // upper bound.
    EXPECT_GE(seconds, 4.5);
}

TEST_F(HotUpdate, ABrokenArchiveLeavesTheLiveFilesAsTheyWere) {
    // An archive whose second entry fails its CRC: the first entry must not replace its
    // live copy either.
    std::string zip = zipBytes({{"a.txt", "new alpha"}, {"dir/b.txt", "new beta"}});
    // Entries are stored uncompressed, so their text can be found in the archive as it is.
    // Changing one letter keeps the sizes right and breaks only that entry's CRC.
    size_t at = zip.find("new beta");
    ASSERT_NE(at, std::string::npos);
    zip[at] = 'N';
    roots.writeFile("data/a.txt", "live alpha");
    HttpTestServer::Route r;
    r.body = zip;
    http.serve("/res.zip", r);
    // The md5 is taken after the damage, so the download passes its check and the failure has to
    // come from the unpacking.
    ASSERT_TRUE(run(manager(http.url("/res.zip"), Md5::of(zip))));
    EXPECT_EQ(spy.errors, std::vector<int>{MyAssetsManager::ERROR_UNZIP});
    EXPECT_EQ(readAll(storage + "a.txt"), "live alpha");
    EXPECT_FALSE(fs::exists(storage + "dir/b.txt"));
    EXPECT_FALSE(fs::exists(storage + MyAssetsManager::kStagingName));
    // The version must not move on when the files did not, or the old files would count as version
    // 7.
    EXPECT_FALSE(fs::exists(storage + "res_version"));
}

TEST_F(HotUpdate, AnInterruptedDownloadResumesWhereItWasCut) {
    const int64_t cut = static_cast<int64_t>(package.size()) * 40 / 100;
    struct Case {
        const char* name;
        bool honourRange;
        bool sameMd5;
        bool withMd5;
        bool expectRange;
    } cases[] = {
        {"cut at 40 %, resumed with a range", true, true, true, true},
        {"range ignored: the file is written again", false, true, true, true},
        {"another md5: a fresh download", true, false, true, false},
        {"no md5: no resume", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Storage is emptied for each case, so a part or an unpacked file from the previous one
        // cannot affect it.
        fs::remove_all(storage);
        fs::create_directories(storage);
        // The letters give each case its own path: the first asks for /hsm.zip, the second for
        // /ism.zip. A route is therefore not shared between cases.
        std::string path = std::string("/") + (c.honourRange ? "h" : "i") + (c.sameMd5 ? "s" : "o") +
                           (c.withMd5 ? "m" : "n") + ".zip";
        // Throttled, so that progress is reported while the rest arrives, not only at its end.
        HttpTestServer::Route r = zipRoute(2 * 1024 * 1024);
        r.cutAfter = cut;
        // Only the first request is cut; the second gets the whole rest, so one route serves both
        // the interruption and the resume.
        r.faultyRequests = 1;
        r.honourRange = c.honourRange;
        http.serve(path, r);
        size_t before = http.requests().size();

        spy = Spy();
        ASSERT_TRUE(run(manager(http.url(path), c.withMd5 ? md5 : "")));
        ASSERT_EQ(spy.errors, std::vector<int>{MyAssetsManager::ERROR_DOWNLOAD});
        if (c.withMd5) {
            EXPECT_EQ(fs::file_size(storage + "velmora_update.zip.part"), static_cast<uintmax_t>(cut));
        } else {
            EXPECT_FALSE(fs::exists(storage + "velmora_update.zip.part")) << "nothing to check a resume by";
        }

        spy = Spy();
        // The run of 'b' only fills the place until the block below puts in the md5 of the changed
        // package.
        std::string second = c.withMd5 ? (c.sameMd5 ? md5 : std::string(32, 'b')) : "";
        MyAssetsManager* again = manager(http.url(path), second);
        if (!c.sameMd5) {
            // The other md5 is the one of what the server now serves.
            HttpTestServer::Route changed = zipRoute();
            changed.body = package + "tail";
            http.serve(path, changed);
            again->md5 = Md5::of(changed.body);
        }
        ASSERT_TRUE(run(again));
        // Two requests per case, one cut and one complete, counted from the number before it
        // because the list runs on over the cases.
        ASSERT_EQ(http.requests().size(), before + 2);
        std::string range = http.requests().back().header("range");
        // Byte positions start at 0, so the number of bytes kept is also the position of the first
        // missing one: after 1000 bytes the header reads "bytes=1000-".
        EXPECT_EQ(range, c.expectRange ? "bytes=" + std::to_string(cut) + "-" : "");
        if (!c.sameMd5) {
            // The new package is not a zip with the same entries; it has "tail" after the
            // end record, which unzip accepts.
            EXPECT_TRUE(spy.successes == 1 || spy.errors == std::vector<int>{MyAssetsManager::ERROR_UNZIP});
            continue;
        }
        EXPECT_EQ(spy.successes, 1) << "the md5 of the whole file matches";
        EXPECT_TRUE(readAll(storage + "big.bin") == big);
        if (c.expectRange && c.honourRange) {
            ASSERT_FALSE(spy.progress.empty());
            // The kept 40 % counts as done from the start; progress over the rest alone would
            // begin near 1.
            EXPECT_GE(spy.progress.front(), 40) << "progress counts over the whole file";
        }
        EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    }
}

// An application package stays on disk once it is handed over, so its bytes show how the
// kept part and the rest were joined; an unpacked zip would not (the archive reader finds
// its entries even behind a stale prefix).
TEST_F(HotUpdate, AResumedApplicationPackageIsOnDiskByteForByte) {
    const int64_t cut = static_cast<int64_t>(package.size()) * 40 / 100;
    struct Case {
        const char* name;
        bool honourRange;
    } cases[] = {
        {"a 206 from the cut is appended to the part", true},
        {"a 200 to the range is written again from the start", false},
    };
    const std::string part = storage + MyAssetsManager::kApkName + MyAssetsManager::kPartSuffix;
    const std::string record = storage + MyAssetsManager::kApkName + MyAssetsManager::kRecordSuffix;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(storage);
        fs::create_directories(storage);
        std::string path = std::string("/") + (c.honourRange ? "honoured" : "ignored") + ".apk";
        HttpTestServer::Route r = zipRoute();
        r.cutAfter = cut;
        r.faultyRequests = 1;
        r.honourRange = c.honourRange;
        http.serve(path, r);

        spy = Spy();
        MyAssetsManager* first = manager(http.url(path), md5);
        first->updateType = 2;
        // This run can use the helper because the cut ends in an error, which the spy does hear.
        ASSERT_TRUE(run(first));
        ASSERT_EQ(spy.errors, std::vector<int>{MyAssetsManager::ERROR_DOWNLOAD});
        ASSERT_EQ(fs::file_size(part), static_cast<uintmax_t>(cut));

        spy = Spy();
        MyAssetsManager* again = manager(http.url(path), md5);
        again->updateType = 2;
        again->update();
        // Only the end of the download is awaited, since handing over an application package calls
        // neither success nor error.
        ASSERT_TRUE(support::pumpUntil([] { return MyAssetsManager::activeDownloads() == 0; }, 15000));
        EXPECT_EQ(http.requests().back().header("range"), "bytes=" + std::to_string(cut) + "-");
        EXPECT_TRUE(spy.errors.empty());
        std::string onDisk = readAll(storage + MyAssetsManager::kApkName);
        // The size is checked on its own, so a part joined twice or a missing rest shows as a
        // plain number before the contents are compared.
        EXPECT_EQ(onDisk.size(), package.size());
        EXPECT_TRUE(onDisk == package) << "the package, each byte once, in order";
        EXPECT_FALSE(fs::exists(part));
        EXPECT_FALSE(fs::exists(record));
    }
}

TEST_F(HotUpdate, AResumeAnsweredOtherwiseDeletesThePartAndTheNextUpdateStartsOver) {
    const int64_t cut = static_cast<int64_t>(package.size()) * 40 / 100;
    std::string damagedTail = package;
    // This byte lies behind the cut, so the kept part is good and the joined file still misses its
    // md5. The change below hits byte 10 instead, for the answer that is written again from the
    // start.
    damagedTail[static_cast<size_t>(cut) + 10] ^= 0x5a;
    std::string damagedHead = package;
    damagedHead[10] ^= 0x5a;
    auto answer = [&](int status, bool honourRange, const std::string& body) {
        HttpTestServer::Route r = zipRoute();
        r.status = status;
        r.honourRange = honourRange;
        r.body = body;
        return r;
    };
    struct Case {
        const char* name;
        // Without range support a 206 still sends the body from its first byte, which does not fit
        // the part. For the 416 case the body is only half as long as the part, so the requested
        // start lies past its end.
        HttpTestServer::Route resume;  // what the server answers to the range
    } cases[] = {
        {"500", answer(500, true, package)},
        {"404", answer(404, true, package)},
        {"a 206 not from the cut", answer(206, false, package)},
        {"416: the server has less than the part", answer(200, true, package.substr(0, static_cast<size_t>(cut) / 2))},
        {"a 206 whose rest does not match the md5", answer(200, true, damagedTail)},
        {"a 200 that does not match the md5", answer(200, false, damagedHead)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        std::string path = "/otherwise" + std::to_string(i) + ".zip";
        HttpTestServer::Route r = zipRoute();
        r.cutAfter = cut;
        r.faultyRequests = 1;
        http.serve(path, r);
        spy = Spy();
        ASSERT_TRUE(run(manager(http.url(path), md5)));
        ASSERT_EQ(fs::file_size(storage + "velmora_update.zip.part"), static_cast<uintmax_t>(cut));

        // The new route replaces the one that cut the first transfer, so its answer meets a part
        // and a record that are already on disk.
        http.serve(path, c.resume);
        spy = Spy();
        ASSERT_TRUE(run(manager(http.url(path), md5)));
        // Shows that a resume was really tried; otherwise the failure could have come from a fresh
        // download.
        EXPECT_EQ(http.requests().back().header("range"), "bytes=" + std::to_string(cut) + "-");
        EXPECT_EQ(spy.errors, std::vector<int>{MyAssetsManager::ERROR_DOWNLOAD});
        EXPECT_TRUE(leftovers().empty()) << leftovers().front();

        http.serve(path, zipRoute());
        spy = Spy();
        ASSERT_TRUE(run(manager(http.url(path), md5)));
        // A request without the header reads as an empty string here, which means the whole
        // package was asked for again.
        EXPECT_EQ(http.requests().back().header("range"), "") << "nothing kept to resume from";
        EXPECT_EQ(spy.successes, 1);
        EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    }
}

TEST_F(HotUpdate, ASecondUpdateWhileOneRunsIsIgnored) {
    HttpTestServer::Route slow = zipRoute(1024 * 1024);
    http.serve("/res.zip", slow);
    eng::RefPtr<MyAssetsManager> m = manager(http.url("/res.zip"), md5);  // kept past its download
    m->update();
    m->update();
    ASSERT_TRUE(support::pumpUntil([&] { return spy.done() && MyAssetsManager::activeDownloads() == 0; }, 15000));
    // The second call came while the first download was active, so the server must have seen one
    // request and the spy one success.
    EXPECT_EQ(http.requests().size(), 1u);
    EXPECT_EQ(spy.successes, 1);
    // Finished, it can be started again.
    spy = Spy();
    ASSERT_TRUE(run(m.get()));
    EXPECT_EQ(http.requests().size(), 2u);
}

TEST_F(HotUpdate, TheScreenReplacedMidDownloadIsNeverCalledAndTheFailureIsStored) {
    HttpTestServer::Route stall = zipRoute();
    stall.stallAfter = 1000;
    http.serve("/res.zip", stall);
    MyAssetsManager::stallSeconds = 30;  // only the cancel may end it
    // A real screen is the delegate here instead of the spy, so the outcome has to be read from
    // the stored result and the message box.
    eng::Director::getInstance()->runWithScene(MainSceneLayer::scene());
    eng::headless::step();
    auto* start = dynamic_cast<MainSceneLayer*>(
        eng::Director::getInstance()->getRunningScene()->getChildByTag(MAIN_SCENE_TAG));
    ASSERT_NE(start, nullptr);
    auto* m = new MyAssetsManager(storage, http.url("/res.zip"), 3);
    m->autorelease();
    m->updateType = 1;
    m->md5 = md5;
    m->setDelegate(start);
    // Adopting ties the download to the screen, so that replacing the scene cancels it.
    start->adoptManager(m);
    m->update();
    ASSERT_TRUE(http.waitForRequests(1));
    // The request has arrived, and a further 200 ms lets the transfer get into the stall, so the
    // scene is replaced in the middle of the download.
    support::pumpFor(200);
    eng::Director::getInstance()->replaceScene(eng::Scene::create());
    auto replaced = std::chrono::steady_clock::now();
    // Ended by the cancel, long before the 30 s low-speed limit could end it.
    ASSERT_TRUE(support::pumpUntil([] { return MyAssetsManager::activeDownloads() == 0; }, 10000));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - replaced).count(), 10.0);
    EXPECT_EQ(storedCode(), 1);
    EXPECT_EQ(testsupport::msgboxText(), "") << "no error box from a screen that is gone";
}

TEST_F(HotUpdate, ABodyOverThePackageLimitIsAborted) {
    // The route below never stops sending, so neither its end nor the stall limit comes in; only
    // these 64 KiB can stop the transfer.
    MyAssetsManager::maxPackageBytes = 64 * 1024;
    HttpTestServer::Route endless;
    endless.endless = true;
    http.serve("/res.zip", endless);
    ASSERT_TRUE(run(manager(http.url("/res.zip"), "")));
    EXPECT_EQ(spy.errors, std::vector<int>{MyAssetsManager::ERROR_DOWNLOAD});
    EXPECT_TRUE(leftovers().empty()) << "bounded disk use";
}

TEST_F(HotUpdate, AnApplicationPackageRefusedByTheHostStoresAFailure) {
    HttpTestServer::Route r;
    r.body = "an application package";
    http.serve("/app.apk", r);
    // The kind is read after frames have been pumped, so the test needs a reference of its own.
    eng::RefPtr<MyAssetsManager> m = manager(http.url("/app.apk"), Md5::of(r.body));
    m->updateType = 2;
    m->update();
    ASSERT_TRUE(support::pumpUntil([] { return MyAssetsManager::activeDownloads() == 0; }, 10000));
    // The kind is 1 for an application package and 0 for a zip.
    EXPECT_EQ(m->getPackageKind(), 1);
    EXPECT_EQ(spy.successes, 0) << "the road ends with the host";
    EXPECT_TRUE(spy.errors.empty());
    EXPECT_EQ(storedCode(), 1) << "the desktop host refuses every package";
    // The refusal comes after the download, so the finished package is still on disk under its
    // final name.
    EXPECT_TRUE(fs::exists(storage + MyAssetsManager::kApkName));
}

TEST_F(HotUpdate, AManagerMadeByCreateDecidesByItsUrlAndForwardsToItsCallbacks) {
    http.serve("/pkg.zip", zipRoute());
    std::vector<std::string> calls;
    // No update type is set here, so the ending of the url decides: .zip is unpacked and .bin is
    // refused. The callbacks write to a local list, so the download must end before the test does.
    eng::RefPtr<MyAssetsManager> m = MyAssetsManager::create(
        storage, http.url("/pkg.zip"), 4, [&](int c) { calls.push_back("error " + std::to_string(c)); },
        [&](int) {}, [&] { calls.push_back("success"); });
    m->md5 = md5;
    m->update();
    ASSERT_TRUE(support::pumpUntil([&] { return !calls.empty() && MyAssetsManager::activeDownloads() == 0; }, 10000));
    EXPECT_EQ(m->getPackageKind(), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"success"});

    calls.clear();
    // Progress and success get no function at all; only the error is expected for this url.
    MyAssetsManager* none = MyAssetsManager::create(storage, http.url("/pkg.bin"), 4,
                                                    [&](int c) { calls.push_back("error " + std::to_string(c)); },
                                                    nullptr, nullptr);
    none->update();
    ASSERT_TRUE(support::pumpUntil([&] { return !calls.empty() && MyAssetsManager::activeDownloads() == 0; }, 5000));
    EXPECT_EQ(calls, std::vector<std::string>{"error 1"}) << "neither .zip nor .apk";
}

TEST_F(HotUpdate, FirstRunTestAndResourceVersion) {
    struct Case {
        const char* name;
        bool probe;
        // Strings with zero bytes need their length given. A file shorter than four bytes counts
        // as missing and reads as version 1; bytes 02 01 00 00 give 2 + 1 x 256 = 258.
        std::string file;  // "-": no res_version
        // It is a first run when the probe resource is there and the version is missing or below
        // 1. Without the probe it is not, even with no version file.
        bool firstRun;
        int version;
    } cases[] = {
        {"no probe resource", false, "-", false, 1},
        {"no version file", true, "-", true, 1},
        {"short file counts as missing", true, std::string("\x05\x00", 2), true, 1},
        {"version 0", true, std::string("\x00\x00\x00\x00", 4), true, 0},
        {"negative", true, "\xff\xff\xff\xff", true, -1},
        {"version 1", true, std::string("\x01\x00\x00\x00", 4), false, 1},
        {"little-endian 258", true, std::string("\x02\x01\x00\x00", 4), false, 258},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets roots of its own, so neither a probe resource nor a version file carries
        // over to the next.
        eng::TempRoots fresh;
        if (c.probe) {
            fresh.addResource(MyAssetsManager::kProbeResource, "<plist/>");
            eng::FileUtils::getInstance()->addSearchPath(fresh.resourceDir());
        }
        if (c.file != "-") fresh.writeFile("data/res_version", c.file);
        MyAssetsManager m(fresh.writablePath(), "", 0);
        EXPECT_EQ(m.checkUnpackResource(), c.firstRun);
        EXPECT_EQ(MyAssetsManager::getResVersionCode(), c.version);
    }
}

TEST_F(HotUpdate, TheSearchPathIsPutInFrontOnce) {
    auto* fu = eng::FileUtils::getInstance();
    fu->setSearchPaths({"/a/", "/b/"});
    // The path comes without its final slash and is already second in the list. It must be
    // completed and moved to the front, and the second call must change nothing.
    MyAssetsManager::setSearchResourcePath("/b");
    MyAssetsManager::setSearchResourcePath("/b/");
    EXPECT_EQ(fu->getSearchPaths(), (std::vector<std::string>{"/b/", "/a/"}));
}
