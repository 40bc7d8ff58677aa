// The connection over a real socket to the loopback peer. These also run under
// ThreadSanitizer (scripts/tsan-tests).
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <functional>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Net/NetManager.h"
#include "Net/NetNotice.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/ProcessStats.h"

using support::pumpFor;
using support::pumpUntil;

namespace {
// Everything the main thread is told, in order: "state N" and "box".
struct Recorder : NetManager::Delegate {
    std::vector<std::string> events;
    std::function<void(NetManager::NETSTATE)> onState;
    void onStateChange(NetManager::NETSTATE s) override {
        events.push_back("state " + std::to_string(s));
        if (onState) onState(s);
    }
    bool has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

// A name lookup that waits until the test lets it go.
struct HeldLookup {
    static inline std::mutex m;
    static inline std::condition_variable cv;
    static inline bool released = false;
    static inline std::atomic<bool> entered{false}, returned{false};
    static std::vector<NetAddress> resolve(const char* host, unsigned port) {
        entered = true;
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait_for(lock, std::chrono::seconds(10), [] { return released; });
        }
        auto r = NetManager::systemResolve(host, port);
        returned = true;
        return r;
    }
    static void arm() {
        std::lock_guard<std::mutex> lock(m);
        released = false;
        entered = returned = false;
    }
    static void release() {
        {
            std::lock_guard<std::mutex> lock(m);
            released = true;
        }
        cv.notify_all();
    }
};

std::vector<NetAddress> nothingFound(const char*, unsigned) { return {}; }

// The system poll, except that it fails (as it can, with ENOMEM) for the events the test
// names, on whichever connection thread asks.
struct FailingPoll {
    static inline std::atomic<short> events{0};
    static inline std::atomic<int> minTimeoutMs{0};  // only polls that wait at least this long fail
    static int poll(pollfd* fds, nfds_t n, int timeoutMs) {
        if ((fds[0].events & events.load()) && timeoutMs >= minTimeoutMs.load()) {
            errno = ENOMEM;
            return -1;
        }
        return ::poll(fds, n, timeoutMs);
    }
};

class NetConnection : public ::testing::Test {
protected:
    void SetUp() override {
        NetNotice::setConnectionLostHandler([this] { rec.events.push_back("box"); });
    }
    void TearDown() override {
        NetManager::g_close();
        HeldLookup::release();
        NetManager::setResolver(nullptr);
        NetManager::setPoller(nullptr);
        FailingPoll::events = 0;
        FailingPoll::minTimeoutMs = 0;
        NetNotice::setConnectionLostHandler({});
    }
    void connect(int port) {
        NetManager::g_connect("127.0.0.1", port);
        NetManager::g_setDelegate(rec);
    }
    bool pumpUntilEvent(const std::string& e, int ms = 5000) {
        return pumpUntil([&] { return rec.has(e); }, ms);
    }
    using Events = std::vector<std::string>;

    eng::LogCapture log;
    Recorder rec;
};
} // namespace

TEST_F(NetConnection, RefusedPortReportsConnectFailedAndNoBox) {
    connect(LoopbackPeer::refusedPort());
    ASSERT_TRUE(pumpUntilEvent("state 4"));
    pumpFor(120);
    EXPECT_EQ(rec.events, (Events{"state 1", "state 4"}));
    EXPECT_TRUE(log.contains("failed to connect!"));
}

TEST_F(NetConnection, AScreenLeavingClearsTheDelegateOnlyIfItIsStillTheOne) {
    Recorder earlier;
    NetManager::g_connect("127.0.0.1", LoopbackPeer::refusedPort());
    NetManager::g_setDelegate(earlier);
    NetManager::g_setDelegate(rec);   // the next screen takes over
    NetManager::g_delDelegate(earlier);  // the earlier screen goes away afterwards
    ASSERT_TRUE(pumpUntilEvent("state 4"));
    EXPECT_TRUE(earlier.events.empty());
}

TEST_F(NetConnection, HostNotFoundReportsItsStateAndNoBox) {
    NetManager::setResolver(&nothingFound);
    connect(8000);
    ASSERT_TRUE(pumpUntilEvent("state 5"));
    pumpFor(120);
    EXPECT_EQ(rec.events, (Events{"state 1", "state 5"}));
    EXPECT_TRUE(log.contains("host is null"));
}

TEST_F(NetConnection, ConnectedReachesTheScreenOnceEvenWhenTheConnectWinsTheRace) {
    LoopbackPeer peer;
    connect(peer.port());
    ASSERT_TRUE(peer.waitForClient());
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // both items now queued
    pumpFor(150);
    EXPECT_EQ(rec.events, (Events{"state 1", "state 2"}));
}

class NetConnectionLoss : public NetConnection, public ::testing::WithParamInterface<const char*> {};

TEST_P(NetConnectionLoss, ReportsClosedOnceThenTheBox) {
    LoopbackPeer peer;
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    std::string how = GetParam();
    if (how == "close") peer.closeClient();
    if (how == "reset") peer.resetClient();
    if (how == "negative length") peer.send(std::string("\xff\xff\xff\xfe", 4) + "junk");
    ASSERT_TRUE(pumpUntilEvent("box"));
    pumpFor(120);
    EXPECT_EQ(rec.events, (Events{"state 1", "state 2", "state 7", "box"}));
    EXPECT_EQ(NetManager::_gNetManager->getState(), NetManager::NETSTATE_CLOSED);
}

INSTANTIATE_TEST_SUITE_P(Peer, NetConnectionLoss, ::testing::Values("close", "reset", "negative length"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string n = p.param;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST_F(NetConnection, FrameQueuedWhileConnectingArrivesByteExactAfterTheConnect) {
    LoopbackPeer peer;
    HeldLookup::arm();
    NetManager::setResolver(&HeldLookup::resolve);
    connect(peer.port());
    std::string frame = LoopbackPeer::frame(0x1101, std::string("\x00\x01\x02\xff\x80", 5));
    NetManager::g_send(frame.data(), static_cast<int>(frame.size()));
    HeldLookup::release();
    ASSERT_TRUE(peer.waitForFrames(1));
    EXPECT_TRUE(peer.received() == frame);
}

TEST_F(NetConnection, FramesAreWrittenWholeAndInOrder) {
    LoopbackPeer peer;
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    std::string big = LoopbackPeer::frame(0x1501, std::string(300000, 'q'));
    std::string small = LoopbackPeer::frame(0x1503, "z");
    NetManager::g_send(big.data(), static_cast<int>(big.size()));
    NetManager::g_send(small.data(), static_cast<int>(small.size()));
    ASSERT_TRUE(peer.waitForFrames(2, 10000));
    EXPECT_TRUE(peer.received() == big + small);
}

TEST_F(NetConnection, CloseDuringTheLookupReturnsAtOnceAndDropsQueuedFrames) {
    LoopbackPeer peer;
    HeldLookup::arm();
    NetManager::setResolver(&HeldLookup::resolve);
    connect(peer.port());
    std::string dropped = LoopbackPeer::frame(0x1301, "old");
    NetManager::g_send(dropped.data(), static_cast<int>(dropped.size()));
    ASSERT_TRUE(pumpUntil([] { return HeldLookup::entered.load(); }));
    NetManager::g_close();
    EXPECT_FALSE(HeldLookup::returned) << "g_close waited for the lookup";

    NetManager::setResolver(nullptr);
    connect(peer.port());
    std::string kept = LoopbackPeer::frame(0x1303, "new");
    NetManager::g_send(kept.data(), static_cast<int>(kept.size()));
    ASSERT_TRUE(peer.waitForFrames(1));
    HeldLookup::release();
    pumpFor(150);
    EXPECT_TRUE(peer.received() == kept);
}

TEST_F(NetConnection, SendingAfterThePeerWentAwayDoesNotKillTheProcess) {
    LoopbackPeer peer;
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    peer.resetClient();
    ASSERT_TRUE(peer.waitIdle());
    std::string frame = LoopbackPeer::frame(0x1101, std::string(4000, 'w'));
    ASSERT_TRUE(pumpUntil([&] {
        NetManager::g_send(frame.data(), static_cast<int>(frame.size()));
        return rec.has("box");
    }));
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "state 7"), 1);
}

TEST_F(NetConnection, TwoFramesOfOneReadReachTheDispatcherInConsecutiveFrames) {
    LoopbackPeer peer;
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    peer.send(LoopbackPeer::frame(0x1003, "a") + LoopbackPeer::frame(0x1005, "b"));
    ASSERT_TRUE(pumpUntil([&] { return log.count("recv msgcode:") >= 1; }));
    EXPECT_EQ(log.count("recv msgcode:"), 1u);
    EXPECT_TRUE(log.contains("recv msgcode:4099"));
    eng::headless::step();
    EXPECT_EQ(log.count("recv msgcode:"), 2u);
    EXPECT_TRUE(log.contains("recv msgcode:4101"));
}

TEST_F(NetConnection, FrameSplitOverReadsIsDeliveredOnceWhenComplete) {
    LoopbackPeer peer;
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    peer.send(LoopbackPeer::frame(0x1003, "split"), {3, 2, 1}, 70);
    ASSERT_TRUE(peer.waitIdle());
    ASSERT_TRUE(pumpUntil([&] { return log.count("recv msgcode:") >= 1; }));
    pumpFor(120);
    EXPECT_EQ(log.count("recv msgcode:4099"), 1u);
    EXPECT_GE(log.count("::recv"), 4u) << "the chunks were read one by one";
}

TEST_F(NetConnection, HandlersMayCloseOrReopenTheConnectionWhileBeingTold) {
    LoopbackPeer peer;
    int reopened = 0;
    rec.onState = [&](NetManager::NETSTATE s) {
        if (s != NetManager::NETSTATE_CONNECTED) return;
        if (reopened++ < 2) {
            NetManager::g_connect("127.0.0.1", peer.port());
            NetManager::g_setDelegate(rec);
        } else {
            NetManager::g_close();
        }
    };
    connect(peer.port());
    ASSERT_TRUE(pumpUntil([&] { return reopened == 3; }));
    EXPECT_EQ(NetManager::_gNetManager, nullptr);

    NetNotice::setConnectionLostHandler([] { NetManager::g_close(); });
    rec.onState = nullptr;
    connect(peer.port());
    ASSERT_TRUE(pumpUntil([&] { return NetManager::_gNetManager && NetManager::_gNetManager->getState() == 2; }));
    peer.closeClient();
    ASSERT_TRUE(pumpUntil([] { return NetManager::_gNetManager == nullptr; }));
}

TEST_F(NetConnection, ManyConnectCloseCyclesLeaveNoThreadsOrDescriptors) {
    LoopbackPeer peer;
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    NetManager::g_close();
    ASSERT_TRUE(peer.waitForClientClose());
    const int refused = LoopbackPeer::refusedPort();  // its socket stays open for good
    const int threads = support::threadCount();
    const int fds = support::openDescriptorCount();
    for (int i = 0; i < 200; ++i) {
        connect(i % 3 == 0 ? refused : peer.port());
        if (i % 2 == 0) pumpFor(1 + i % 7);
        std::string f = LoopbackPeer::frame(0x1101, "cycle");
        NetManager::g_send(f.data(), static_cast<int>(f.size()));
        NetManager::g_close();
    }
    EXPECT_TRUE(support::waitForThreadCount(threads)) << support::threadCount() << " threads, was " << threads;
    // The peer closes its side of each connection once it sees the end of stream.
    pumpUntil([&] { return support::openDescriptorCount() == fds; }, 2000);
    EXPECT_EQ(support::openDescriptorCount(), fds);
}

// The connect itself hangs (the listener's queue is full), so stopping it must not wait
// for the system's connect timeout: the thread sees the stop flag between polls.
struct MidConnectCase {
    const char* name;
    bool newConnect;  // replaced by a connect to a working peer rather than closed
};
void PrintTo(const MidConnectCase& c, std::ostream* os) { *os << c.name; }

class NetConnectionStoppedMidConnect : public NetConnection, public ::testing::WithParamInterface<MidConnectCase> {};

TEST_P(NetConnectionStoppedMidConnect, ReturnsPromptlyAndLeavesNothingBehind) {
    const int stalled = LoopbackPeer::stalledPort();  // its descriptors stay open for good
    LoopbackPeer peer;
    const int threads = support::threadCount();
    const int fds = support::openDescriptorCount();

    connect(stalled);
    ASSERT_TRUE(pumpUntil([&] { return log.contains("socketHandle:"); }));
    pumpFor(150);  // several poll rounds inside the connect
    ASSERT_EQ(NetManager::_gNetManager->getState(), NetManager::NETSTATE_CONNECTING);
    ASSERT_EQ(rec.events, (Events{"state 1"}));

    const auto start = std::chrono::steady_clock::now();
    if (GetParam().newConnect)
        NetManager::g_connect("127.0.0.1", peer.port());
    else
        NetManager::g_close();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(1)) << "the stop waited for the connect";

    if (GetParam().newConnect) {
        NetManager::g_setDelegate(rec);
        ASSERT_TRUE(pumpUntilEvent("state 2"));
        ASSERT_TRUE(peer.waitForClient());
        pumpFor(120);
        EXPECT_EQ(rec.events, (Events{"state 1", "state 1", "state 2"}));
        NetManager::g_close();
        ASSERT_TRUE(peer.waitForClientClose());
    } else {
        pumpFor(150);
        EXPECT_EQ(rec.events, (Events{"state 1"}));
        EXPECT_EQ(NetManager::_gNetManager, nullptr);
    }
    EXPECT_TRUE(support::waitForThreadCount(threads)) << support::threadCount() << " threads, was " << threads;
    pumpUntil([&] { return support::openDescriptorCount() == fds; }, 2000);
    EXPECT_EQ(support::openDescriptorCount(), fds);
}

INSTANTIATE_TEST_SUITE_P(Stop, NetConnectionStoppedMidConnect,
                         ::testing::Values(MidConnectCase{"close", false}, MidConnectCase{"new_connect", true}),
                         [](const ::testing::TestParamInfo<MidConnectCase>& p) { return std::string(p.param.name); });

// A poll that fails on an established connection ends it like any other loss, whichever
// thread's poll it is.
struct PollFailureCase {
    const char* name;
    short events;      // the polls that fail
    int minTimeoutMs;  // ... if they wait at least this long
    bool peerStopsReading;
};
void PrintTo(const PollFailureCase& c, std::ostream* os) { *os << c.name; }

class NetConnectionPollFailure : public NetConnection, public ::testing::WithParamInterface<PollFailureCase> {};

TEST_P(NetConnectionPollFailure, IsALossReportedOnceThenTheBox) {
    LoopbackPeer peer;
    NetManager::setPoller(&FailingPoll::poll);
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    if (GetParam().peerStopsReading) peer.holdReads(true);
    FailingPoll::minTimeoutMs = GetParam().minTimeoutMs;
    FailingPoll::events = GetParam().events;
    // The send thread polls only when a frame is waiting; a frame far larger than the
    // socket buffers makes it wait for room once the peer stops reading.
    std::string f = LoopbackPeer::frame(0x1101, std::string(GetParam().peerStopsReading ? 16 << 20 : 4, 'p'));
    NetManager::g_send(f.data(), static_cast<int>(f.size()));
    ASSERT_TRUE(pumpUntilEvent("box"));
    pumpFor(120);
    EXPECT_EQ(rec.events, (Events{"state 1", "state 2", "state 7", "box"}));
    EXPECT_EQ(NetManager::_gNetManager->getState(), NetManager::NETSTATE_CLOSED);
    EXPECT_TRUE(log.contains("poll return -1, errcode:" + std::to_string(ENOMEM)));
    EXPECT_EQ(log.count("connection lost: "), 1u);
}

INSTANTIATE_TEST_SUITE_P(Thread, NetConnectionPollFailure,
                         ::testing::Values(PollFailureCase{"receive", POLLIN, 0, false},
                                           PollFailureCase{"send", POLLOUT, 0, false},
                                           PollFailureCase{"send_waiting_for_room", POLLOUT, 1, true}),
                         [](const ::testing::TestParamInfo<PollFailureCase>& p) { return std::string(p.param.name); });
