// A 64 MiB update package over loopback HTTP: the manager's download (written to the part
// file, md5 computed as the bytes arrive, progress posted, checked, renamed and handed
// over) beside a bare libcurl transfer of the same bytes into a callback that throws them
// away, in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <filesystem>
#include <string>

#include "Scene/MyAssetsManager.h"
#include "Scene/MyAssetsManagerDelegateProtocol.h"
#include "Util/Md5.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "support/HttpTestServer.h"

namespace {
constexpr size_t kPackage = 64u << 20;

struct Served {
    HttpTestServer http;
    std::string body;
    std::string md5;
    std::string dir;
    Served() {
        body.resize(kPackage);
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 24);
        md5 = Md5::of(body);
        HttpTestServer::Route r;
        r.body = body;
        http.serve("/app.apk", r);
        dir = (std::filesystem::temp_directory_path() / "velmora-update-bench/").string();
        std::filesystem::create_directories(dir);
        // The stored update result goes to the bench's own settings, not the user's.
        eng::FileUtils::getInstance()->setWritablePath(dir + "data/");
        eng::setLogSink([](std::string_view) {});
    }
};
Served& served() {
    static Served s;
    return s;
}

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

void BareCurlTransfer(benchmark::State& state) {
    Served& s = served();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto _ : state) {
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, s.http.url("/app.apk").c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        if (curl_easy_perform(c) != CURLE_OK) state.SkipWithError("transfer failed");
        curl_easy_cleanup(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPackage));
}
BENCHMARK(BareCurlTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Count : MyAssetsManagerDelegateProtocol {
    int progress = 0;
    void onProgress(int) override { ++progress; }
};

void ManagerDownload(benchmark::State& state) {
    Served& s = served();
    Count count;
    std::filesystem::create_directories(s.dir + "data/");
    for (auto _ : state) {
        // The package the previous round left is that round's teardown, not this download.
        state.PauseTiming();
        std::filesystem::remove(s.dir + MyAssetsManager::kApkName);
        state.ResumeTiming();
        auto* m = new MyAssetsManager(s.dir, s.http.url("/app.apk"), 1);
        m->autorelease();
        m->updateType = 2;  // an application package: no unpacking in the measure
        m->md5 = s.md5;
        m->setDelegate(&count);
        m->update();
        while (MyAssetsManager::activeDownloads() > 0) {
            eng::Director::getInstance()->waitForPost(50);
            eng::Director::getInstance()->step(0);
        }
    }
    state.counters["progress_calls"] = benchmark::Counter(count.progress, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPackage));
    std::filesystem::remove_all(s.dir);
}
BENCHMARK(ManagerDownload)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
