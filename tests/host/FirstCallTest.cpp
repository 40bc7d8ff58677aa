// The host's and the director's singletons when a worker thread is the first to ask for
// them, as the end of a voice playback can be (it posts its steps from the host's
// thread). Each case runs in a fresh process, where nothing has been made yet.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "DesktopHost.h"
#include "Util/JniUtil.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Thread.h"

namespace {

constexpr int kWorkers = 8;

// Workers released together ask for the host and post a playback end (which asks for the
// director) while the main thread asks for both too. Exits 0 when everyone got the same
// objects, the main thread is still the main thread and the posted steps ran on it.
[[noreturn]] void raceFromFreshProcess() {
    std::atomic<bool> go{false};
    std::atomic<int> ranOnMain{0}, ranElsewhere{0};
    std::vector<host::DesktopHost*> hosts(kWorkers, nullptr);
    std::vector<int> workerIsMain(kWorkers, 1);  // not vector<bool>: its elements share words
    JniUtil::PlaybackEndSteps steps;
    steps.clearPlayingFlag = [&] { (eng::isMainThread() ? ranOnMain : ranElsewhere)++; };
    JniUtil::setPlaybackEndSteps(steps);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            hosts[i] = host::DesktopHost::getInstance();
            Java_com_tessil_velmora_Utils_deleteRecord(nullptr, nullptr);
            workerIsMain[i] = eng::isMainThread();
        });
    }
    go = true;
    host::DesktopHost* mine = host::DesktopHost::getInstance();
    for (auto& t : workers) t.join();
    eng::headless::step();
    bool ok = eng::isMainThread() && ranOnMain.load() == kWorkers && ranElsewhere.load() == 0;
    for (int i = 0; i < kWorkers; ++i) ok = ok && hosts[i] == mine && !workerIsMain[i];
    std::_Exit(ok ? 0 : 1);
}

TEST(FirstCallDeathTest, WorkersAskingFirstGetTheOneHostAndDirectorAndTheMainThreadStays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(raceFromFreshProcess(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
