// The connection over a real socket to the loopback peer. These also run under
// ThreadSanitizer (scripts/tsan-tests).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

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
    // Lets a test act from inside the callback, for example close the connection that is
    // reporting.
    std::function<void(NetManager::NETSTATE)> onState;
    void onStateChange(NetManager::NETSTATE s) override {
        // States are recorded by number. The tests below pin down 1 as connecting, 2 as connected,
        // 4 as connect failed, 5 as host not found and 7 as closed. The event is stored before
        // onState runs, so it is kept even if the hook closes the connection.
        events.push_back("state " + std::to_string(s));
        if (onState) onState(s);
    }
    bool has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

// A name lookup that waits until the test lets it go.
struct HeldLookup {
    // m guards released alone. The two flags are atomics because the test reads them while the
    // lookup's thread sets them.
    static inline std::mutex m;
    static inline std::condition_variable cv;
    static inline bool released = false;
    static inline std::atomic<bool> entered{false}, returned{false};
    static std::vector<NetAddress> resolve(const char* host, unsigned port) {
        // Set before the wait, so a test can be sure that the lookup is under way before it closes
        // the connection.
        entered = true;
        {
            std::unique_lock<std::mutex> lock(m);
            // The predicate covers a release that came before the wait began. The ten-second limit
            // keeps a test that fails early from leaving this thread waiting for good.
            cv.wait_for(lock, std::chrono::seconds(10), [] { return released; });
        }
        auto r = NetManager::systemResolve(host, port);
        returned = true;
        return r;
    }
    // The state is static and survives from test to test, so a test must arm the lookup before it
    // connects.
    static void arm() {
        std::lock_guard<std::mutex> lock(m);
        released = false;
        entered = returned = false;
    }
    static void release() {
        {
            // The flag changes under the lock, so the waiter cannot check it, miss the
            // notification and then go to sleep.
            std::lock_guard<std::mutex> lock(m);
            released = true;
        }
        cv.notify_all();
    }
};

// An empty list is how a resolver says that the host was not found.
std::vector<NetAddress> nothingFound(const char*, unsigned) { return {}; }

// Lookups that never answer until released, counted as they start.
struct HangingLookup {
    static inline std::mutex m;
    static inline std::condition_variable cv;
    static inline bool released = false;
    static inline std::atomic<int> started{0};
    static std::vector<NetAddress> resolve(const char* host, unsigned port) {
        // Counted before the wait, so that lookups still hanging are included.
        ++started;
        std::unique_lock<std::mutex> lock(m);
        // There is no time limit here, unlike in HeldLookup. Whoever arms this must release it,
        // and TearDown does so even when a test stops halfway.
        cv.wait(lock, [] { return released; });
        // Unlocked before the real lookup, so that all released lookups go on side by side instead
        // of one after another.
        lock.unlock();
        return NetManager::systemResolve(host, port);
    }
    static void arm() {
        std::lock_guard<std::mutex> lock(m);
        released = false;
        started = 0;
    }
    static void release() {
        {
            std::lock_guard<std::mutex> lock(m);
            released = true;
        }
        cv.notify_all();
    }
};

// What the dispatcher was handed, in order: code (2 bytes, big-endian) and body.
struct Dispatched {
    // No lock is needed: frames are dispatched while the test itself steps the engine, so writing
    // and reading happen on one thread. TearDown empties the list for the next test.
    static inline std::vector<std::string> frames;
    static int record(unsigned short code, const char* body, long len) {
        std::string f{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        f.append(body, static_cast<size_t>(len));
        frames.push_back(std::move(f));
        return 0;
    }
};
// Cuts off the four length bytes, which leaves the same shape that Dispatched::record stores, so
// the two compare directly.
std::string codeAndBody(uint16_t code, std::string_view body = {}) {
    return LoopbackPeer::frame(code, body).substr(4);
}

// The system poll, except that the receive thread's polls wait while held, and the send
// thread's fail (ENOMEM) once told to: a loss found by the send thread while the receive
// thread is away.
struct HeldPoll {
    static inline std::mutex m;
    static inline std::condition_variable cv;
    static inline bool holdIn = false;
    static inline std::atomic<bool> failOut{false};
    // Tells the test that the receive thread is really parked. Holding alone is not enough, as
    // that thread may still be inside an earlier system poll.
    static inline std::atomic<int> heldNow{0};
    static int poll(pollfd* fds, nfds_t n, int timeoutMs) {
        // The threads are told apart by what they ask for: only the receive thread waits for
        // POLLIN.
        if (fds[0].events & POLLIN) {
            std::unique_lock<std::mutex> lock(m);
            if (holdIn) {
                ++heldNow;
                // The thread waits before the system poll, so data that arrives meanwhile stays in
                // the socket and is found as soon as it is let go.
                cv.wait(lock, [] { return !holdIn; });
                --heldNow;
            }
        }
        if ((fds[0].events & POLLOUT) && failOut.load()) {
            errno = ENOMEM;
            return -1;
        }
        return ::poll(fds, n, timeoutMs);
    }
    // Takes effect at the receive thread's next poll. Releasing wakes a parked thread; it then
    // goes on to the real poll.
    static void hold(bool h) {
        {
            std::lock_guard<std::mutex> lock(m);
            holdIn = h;
        }
        cv.notify_all();
    }
};

// F_GETFD changes nothing and fails for a number that is not open, so it serves as a plain test.
bool descriptorOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// The system poll, except that it fails (as it can, with ENOMEM) for the events the test
// names, on whichever connection thread asks.
struct FailingPoll {
    // A mask of 0 matches no poll, so the poller can be installed before the connect and switched
    // on later.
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
        // The handler captures the fixture, which is why TearDown has to replace it before the
        // fixture is gone.
        NetNotice::setConnectionLostHandler([this] { rec.events.push_back("box"); });
    }
    void TearDown() override {
        HeldPoll::hold(false);
        NetManager::g_close();
        HeldLookup::release();
        HangingLookup::release();
        NetManager::setDispatcher(nullptr);
        NetManager::setConnectTimeout(0);
        HeldPoll::failOut = false;
        Dispatched::frames.clear();
        NetManager::setResolver(nullptr);
        NetManager::setPoller(nullptr);
        FailingPoll::events = 0;
        FailingPoll::minTimeoutMs = 0;
        NetNotice::setConnectionLostHandler({});
    }
    // The delegate can be set after g_connect without missing "state 1", because states reach it
    // only when engine frames run. Each g_connect needs its delegate set again.
    void connect(int port) {
        NetManager::g_connect("127.0.0.1", port);
        NetManager::g_setDelegate(rec);
    }
    // Looks at everything recorded so far and returns at once if the event came earlier. After a
    // second connect it cannot tell a new "state 2" from the old one.
    bool pumpUntilEvent(const std::string& e, int ms = 5000) {
        return pumpUntil([&] { return rec.has(e); }, ms);
    }
    // Engine frames back to back, for streams of many small frames.
    static bool stepUntil(const std::function<bool()>& done, int ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // The condition is tested before the clock, so one that came true in the last step still
        // counts.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            eng::headless::step();
            // Gives the connection's threads a chance to run between the steps.
            std::this_thread::yield();
        }
        return true;
    }
    using Events = std::vector<std::string>;

    // The threads and descriptors the process holds before a connection is made, and
    // the check that a closed connection leaves nothing of its own.
    struct Held {
        // Taken when the object is constructed. Make the peer first, so that its own thread and
        // sockets belong to the baseline.
        int threads = support::threadCount();
        int fds = support::openDescriptorCount();
    };
    static void expectBackTo(const Held& h) {
        EXPECT_TRUE(support::waitForThreadCount(h.threads)) << support::threadCount() << " threads, was " << h.threads;
        // The peer closes its end a little later than the game does, hence the wait. Its result is
        // ignored because the next line reports the actual numbers.
        pumpUntil([&] { return support::openDescriptorCount() == h.fds; }, 2000);
        EXPECT_EQ(support::openDescriptorCount(), h.fds);
    }

    eng::LogCapture log;
    // The connection refers to this recorder until it is closed, so TearDown closes before the
    // members are destroyed.
    Recorder rec;
};
} // namespace

TEST_F(NetConnection, RefusedPortReportsConnectFailedAndNoBox) {
    connect(LoopbackPeer::refusedPort());
    ASSERT_TRUE(pumpUntilEvent("state 4"));
    // Runs further frames so that a stray repeat or a box would have time to appear; the exact
    // comparison below then covers the absence of both. The box belongs only to connections that
    // had been established.
    pumpFor(120);
    EXPECT_EQ(rec.events, (Events{"state 1", "state 4"}));
    EXPECT_TRUE(log.contains("failed to connect!"));
}

TEST_F(NetConnection, AScreenLeavingClearsTheDelegateOnlyIfItIsStillTheOne) {
    Recorder earlier;
    NetManager::g_connect("127.0.0.1", LoopbackPeer::refusedPort());
    NetManager::g_setDelegate(earlier);
    NetManager::g_setDelegate(rec);   // the next screen takes over
    // The earlier delegate is no longer the current one, so this must change nothing. Were it to
    // clear the new delegate, "state 4" would never reach rec. No frame has run yet, hence earlier
    // must also stay empty.
    NetManager::g_delDelegate(earlier);  // the earlier screen goes away afterwards
    ASSERT_TRUE(pumpUntilEvent("state 4"));
    EXPECT_TRUE(earlier.events.empty());
}

TEST_F(NetConnection, HostNotFoundReportsItsStateAndNoBox) {
    // Must be in place before the connect, which starts the lookup. With no address found, the
    // port given below is never tried.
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
    // No engine frame runs during this sleep, so connecting and connected are both waiting when
    // the delegate first hears anything. Each must still arrive once and in order.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // both items now queued
    pumpFor(150);
    EXPECT_EQ(rec.events, (Events{"state 1", "state 2"}));
}

class NetConnectionLoss : public NetConnection, public ::testing::WithParamInterface<const char*> {};

// Whatever ends an established connection, the game must see the same thing: closed first, then
// the box, each once.
TEST_P(NetConnectionLoss, ReportsClosedOnceThenTheBox) {
    LoopbackPeer peer;
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    std::string how = GetParam();
    if (how == "close") peer.closeClient();
    if (how == "reset") peer.resetClient();
    // These four bytes are a length of -2. No frame can follow from it, so the stream cannot be
    // continued and the connection counts as lost.
    if (how == "negative length") peer.send(std::string("\xff\xff\xff\xfe", 4) + "junk");
    ASSERT_TRUE(pumpUntilEvent("box"));
    pumpFor(120);
    EXPECT_EQ(rec.events, (Events{"state 1", "state 2", "state 7", "box"}));
    // After a loss the manager object stays, in the closed state; it goes only with g_close or a
    // new connect.
    EXPECT_EQ(NetManager::_gNetManager->getState(), NetManager::NETSTATE_CLOSED);
}

INSTANTIATE_TEST_SUITE_P(Peer, NetConnectionLoss, ::testing::Values("close", "reset", "negative length"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             // Test names may hold only letters, digits and underscores, so the
                             // space in "negative length" has to go.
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
    // The lookup is still held, so there is no socket yet and the frame has to wait in the queue.
    // The zero byte inside it would cut it short if it were handled as a C string.
    NetManager::g_send(frame.data(), static_cast<int>(frame.size()));
    HeldLookup::release();
    ASSERT_TRUE(peer.waitForFrames(1));
    EXPECT_TRUE(peer.received() == frame);
}

TEST_F(NetConnection, FramesAreWrittenWholeAndInOrder) {
    LoopbackPeer peer;
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    // Large enough that the system may accept it in several pieces. The small frame queued behind
    // it must not slip in between them.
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
    // Without this wait the close could come before the lookup had started, and the test would
    // show nothing about closing during one.
    ASSERT_TRUE(pumpUntil([] { return HeldLookup::entered.load(); }));
    NetManager::g_close();
    // The lookup is still held at this point, so a close that waited for it could only get here
    // after the ten-second limit, with returned set.
    EXPECT_FALSE(HeldLookup::returned) << "g_close waited for the lookup";

    NetManager::setResolver(nullptr);
    // The second connection works while the first one's lookup is still stuck. This shows that the
    // two attempts share neither queue nor result.
    connect(peer.port());
    std::string kept = LoopbackPeer::frame(0x1303, "new");
    NetManager::g_send(kept.data(), static_cast<int>(kept.size()));
    ASSERT_TRUE(peer.waitForFrames(1));
    // Now the abandoned lookup gets its answer. It must not open a connection or send the "old"
    // frame, so the peer may have seen only "new".
    HeldLookup::release();
    pumpFor(150);
    EXPECT_TRUE(peer.received() == kept);
}

// The receive thread is held off, so only the send thread can find that the peer went
// away: its writes to a dead socket must not raise SIGPIPE.
class NetConnectionPeerGone : public NetConnection, public ::testing::WithParamInterface<const char*> {};

TEST_P(NetConnectionPeerGone, WritesToItDoNotKillTheProcess) {
    LoopbackPeer peer;
    // The poller has to be in place before the connect, but holds nobody until hold(true); the
    // connection is thus made in the normal way.
    NetManager::setPoller(&HeldPoll::poll);
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    HeldPoll::hold(true);
    ASSERT_TRUE(pumpUntil([] { return HeldPoll::heldNow.load() == 1; }));
    if (std::string(GetParam()) == "reset")
        peer.resetClient();
    else
        peer.closeClient();
    // Ensures that the peer has finished closing or resetting before the first write is made.
    ASSERT_TRUE(peer.waitIdle());
    std::string frame = LoopbackPeer::frame(0x1101, std::string(4000, 'w'));
    for (int i = 0; i < 2; ++i) {  // the second write meets the peer's reset
        NetManager::g_send(frame.data(), static_cast<int>(frame.size()));
        pumpFor(150);
    }
    ASSERT_TRUE(pumpUntilEvent("box"));
    // The receive thread wakes up to find the same dead socket. The loss has already been
    // reported, so it must not add a second state or box.
    HeldPoll::hold(false);
    pumpFor(120);
    EXPECT_EQ(rec.events, (Events{"state 1", "state 2", "state 7", "box"}));
}

INSTANTIATE_TEST_SUITE_P(Peer, NetConnectionPeerGone, ::testing::Values("close", "reset"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

TEST_F(NetConnection, TwoFramesOfOneReadReachTheDispatcherInConsecutiveFrames) {
    LoopbackPeer peer;
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    peer.send(LoopbackPeer::frame(0x1003, "a") + LoopbackPeer::frame(0x1005, "b"));
    // Stops at the engine frame that dispatched the first message. The second is already queued,
    // yet must wait for the next step, because one step hands over one message.
    ASSERT_TRUE(pumpUntil([&] { return log.count("recv msgcode:") >= 1; }));
    EXPECT_EQ(log.count("recv msgcode:"), 1u);
    // 4099 is 0x1003 in decimal, and 4101 below is 0x1005: the order of the stream is kept.
    EXPECT_TRUE(log.contains("recv msgcode:4099"));
    eng::headless::step();
    EXPECT_EQ(log.count("recv msgcode:"), 2u);
    EXPECT_TRUE(log.contains("recv msgcode:4101"));
}

TEST_F(NetConnection, FrameSplitOverReadsIsDeliveredOnceWhenComplete) {
    LoopbackPeer peer;
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    // The frame is 11 bytes: 4 of length, 2 of code, 5 of body. The cuts fall after 3 bytes,
    // inside the length, after 5, inside the code, and after 6, just before the body.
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
        // The first two connected reports each open a new connection and the third closes it, so
        // reopened ends at 3.
        if (reopened++ < 2) {
            // This replaces the very connection whose callback is running, so its delivery code
            // must not touch the old object after the callback returns.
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
    // Without this the hook, whose counter is already past 2, would close the new connection as
    // soon as it was up.
    rec.onState = nullptr;
    connect(peer.port());
    // The state is read directly here, since rec already holds "state 2" from the earlier rounds.
    ASSERT_TRUE(pumpUntil([&] { return NetManager::_gNetManager && NetManager::_gNetManager->getState() == 2; }));
    peer.closeClient();
    // The box handler closes the connection that is reporting its loss; the pointer must be null
    // afterwards and the process still running.
    ASSERT_TRUE(pumpUntil([] { return NetManager::_gNetManager == nullptr; }));
}

TEST_F(NetConnection, ManyConnectCloseCyclesLeaveNoThreadsOrDescriptors) {
    LoopbackPeer peer;
    // One full connection before counting, so that whatever is set up once and kept is already
    // part of the baseline.
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    NetManager::g_close();
    ASSERT_TRUE(peer.waitForClientClose());
    const int refused = LoopbackPeer::refusedPort();  // its socket stays open for good
    const int threads = support::threadCount();
    const int fds = support::openDescriptorCount();
    // Mixes the stages at which a close can fall: every third round meets a refused port, and even
    // rounds run frames for 1 to 7 ms first, while odd ones close straight after sending.
    for (int i = 0; i < 200; ++i) {
        connect(i % 3 == 0 ? refused : peer.port());
        if (i % 2 == 0) pumpFor(1 + i % 7);
        std::string f = LoopbackPeer::frame(0x1101, "cycle");
        // Depending on the round, the frame meets a connection still being made, an open one or a
        // failed one. It must not keep anything alive past the close.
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
    // Made before the counts are taken, because its descriptors never go away.
    const int stalled = LoopbackPeer::stalledPort();  // its descriptors stay open for good
    LoopbackPeer peer;
    const int threads = support::threadCount();
    const int fds = support::openDescriptorCount();

    connect(stalled);
    // The log line appears once the socket exists, so from here on the attempt is past the lookup
    // and in the connect.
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
        // One "state 1" for each attempt, and nothing else from the first: an attempt that was
        // replaced must not report a failure later on.
        EXPECT_EQ(rec.events, (Events{"state 1", "state 1", "state 2"}));
        // The working connection is closed too, so that the counts below can be compared with
        // those from before.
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
    // With a peer that no longer reads, the socket buffers fill up and the send thread has to poll
    // with a real timeout.
    if (GetParam().peerStopsReading) peer.holdReads(true);
    // The limit is set before the events. In the other order a poll with a zero timeout could fail
    // in between, and the case would not reach the wait for room.
    FailingPoll::minTimeoutMs = GetParam().minTimeoutMs;
    // Switched on only after "state 2", since the connect itself also polls and would otherwise
    // fail before there was a connection to lose.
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
    // Both threads notice that the connection ended, but only the first may report it.
    EXPECT_EQ(log.count("connection lost: "), 1u);
}

INSTANTIATE_TEST_SUITE_P(Thread, NetConnectionPollFailure,
                         ::testing::Values(PollFailureCase{"receive", POLLIN, 0, false},
                                           PollFailureCase{"send", POLLOUT, 0, false},
                                           PollFailureCase{"send_waiting_for_room", POLLOUT, 1, true}),
                         [](const ::testing::TestParamInfo<PollFailureCase>& p) { return std::string(p.param.name); });

TEST_F(NetConnection, TheSocketIsClosedOnceAfterALoss) {
    LoopbackPeer peer;
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    peer.resetClient();
    ASSERT_TRUE(pumpUntilEvent("box"));
    // A descriptor given back at the loss would be handed to one of these pipes (the
    // lowest free numbers go first), and closing the connection afterwards would close it.
    std::vector<int> pipes;
    // 32 pipes take 64 descriptors, enough to cover any low number that the loss might have given
    // back too early.
    for (int i = 0; i < 32; ++i) {
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        pipes.insert(pipes.end(), {p[0], p[1]});
    }
    // The socket must be closed here and only here, and under its own number, so every pipe end
    // has to be open afterwards.
    NetManager::g_close();
    for (int fd : pipes) EXPECT_TRUE(descriptorOpen(fd)) << "descriptor " << fd << " was closed";
    for (int fd : pipes) ::close(fd);
}

// The send thread finds the loss while the receive thread still has frames to cut: none
// of them may reach the game after the loss (a late 0x1002 would close the box).
TEST_F(NetConnection, FramesReadAfterALossFoundBySendingAreDropped) {
    LoopbackPeer peer;
    NetManager::setPoller(&HeldPoll::poll);
    NetManager::setDispatcher(&Dispatched::record);
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    HeldPoll::hold(true);
    ASSERT_TRUE(pumpUntil([] { return HeldPoll::heldNow.load() == 1; }));
    // Both frames are in the socket while the receive thread is parked, so they are read only
    // after the loss is known.
    peer.send(LoopbackPeer::frame(0x1002, "late") + LoopbackPeer::frame(0x1003, "later"));
    ASSERT_TRUE(peer.waitIdle());
    // From now on the send thread's next poll fails. The frame sent below is what makes it poll.
    HeldPoll::failOut = true;
    std::string f = LoopbackPeer::frame(0x1101, "x");
    NetManager::g_send(f.data(), static_cast<int>(f.size()));
    ASSERT_TRUE(pumpUntilEvent("box"));
    HeldPoll::hold(false);  // the receive thread now reads what was waiting
    pumpFor(200);
    EXPECT_EQ(rec.events, (Events{"state 1", "state 2", "state 7", "box"}));
    EXPECT_TRUE(Dispatched::frames.empty()) << Dispatched::frames.size() << " frames after the loss";
}

// The main thread takes one item per frame; a peer that keeps sending while it does not
// step fills the queue, and the connection ends there rather than eating all memory.
struct OverflowCase {
    const char* name;
    int bodyBytes;
    int frames;
    // Also the number the dispatcher must see in the end: an overflow ends the connection, but
    // frames already queued are still delivered.
    size_t queued;  // frames that fit before the cap
};
void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

class NetConnectionQueueCap : public NetConnection, public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(NetConnectionQueueCap, AnOverflowIsALossAfterTheFramesThatFit) {
    const OverflowCase& c = GetParam();
    LoopbackPeer peer;
    NetManager::setDispatcher(&Dispatched::record);
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    std::string stream;
    // In the byte case 16 frames make 16 x 500002 = 8000032 bytes, within the 8388608 of 8 MiB,
    // and a 17th would pass it. 18 are sent, so the limit is certainly reached.
    for (int i = 0; i < c.frames; ++i) stream += LoopbackPeer::frame(0x1003, std::string(static_cast<size_t>(c.bodyBytes), 'o'));
    peer.send(stream);
    // No frames are run meanwhile: the queue only grows.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The closed state is set by the connection's own thread, so it can be waited for without
    // running any engine frame.
    while (NetManager::_gNetManager->getState() != NetManager::NETSTATE_CLOSED && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(NetManager::_gNetManager->getState(), NetManager::NETSTATE_CLOSED);
    // One step delivers one frame, and thousands are queued before the box in the frame-count
    // case, hence the steps without pauses.
    ASSERT_TRUE(stepUntil([&] { return rec.has("box"); }));
    pumpFor(120);
    EXPECT_EQ(Dispatched::frames.size(), c.queued);
    EXPECT_EQ(rec.events, (Events{"state 1", "state 2", "state 7", "box"}));
    EXPECT_EQ(log.count("connection lost: receive queue full"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Limit, NetConnectionQueueCap,
                         ::testing::Values(OverflowCase{"frame_count", 2, 17000, NetManager::kUiQueueMaxFrames},
                                           // 500002 bytes of code and body each: 16 fit in 8 MiB
                                           OverflowCase{"byte_budget", 500000, 18, 16}),
                         [](const ::testing::TestParamInfo<OverflowCase>& p) { return std::string(p.param.name); });

// One attempt, one lookup: attempts stopped while their lookup hangs leave it behind, and
// only a few such lookups may pile up.
TEST_F(NetConnection, LookupsThatHangAreBounded) {
    LoopbackPeer peer;  // a first thread: a sanitizer's own helper thread is running from here on
    const int threads = support::threadCount();
    HangingLookup::arm();
    NetManager::setResolver(&HangingLookup::resolve);
    // Twelve attempts must be more than kMaxPendingLookups, or the equality checks below would not
    // show a limit at work. The pause gives a lookup time to start before its attempt is closed.
    for (int i = 0; i < 12; ++i) {
        connect(8000);
        pumpFor(30);
        NetManager::g_close();
    }
    EXPECT_EQ(HangingLookup::started.load(), NetManager::kMaxPendingLookups);
    EXPECT_EQ(NetManager::pendingLookups(), NetManager::kMaxPendingLookups);
    // A stopped attempt may leave its hanging lookup thread behind, but none of its other threads.
    EXPECT_LE(support::threadCount(), threads + NetManager::kMaxPendingLookups);

    HangingLookup::release();
    EXPECT_TRUE(pumpUntil([] { return NetManager::pendingLookups() == 0; }));
    EXPECT_TRUE(support::waitForThreadCount(threads)) << support::threadCount() << " threads, was " << threads;
    NetManager::setResolver(nullptr);
    // Once the old lookups have drained, a new attempt must get its own lookup again and connect
    // normally.
    connect(peer.port());
    EXPECT_TRUE(pumpUntilEvent("state 2"));
}

TEST_F(NetConnection, AConnectThatHangsTimesOutAsAConnectFailure) {
    const int stalled = LoopbackPeer::stalledPort();
    // Has to be set before the connect starts. The outcome is the same as for a refused port:
    // state 4 and no box, as no connection was ever made.
    NetManager::setConnectTimeout(300);
    connect(stalled);
    ASSERT_TRUE(pumpUntilEvent("state 4", 3000));
    pumpFor(120);
    EXPECT_EQ(rec.events, (Events{"state 1", "state 4"}));
}

// What a peer does to the stream, and what the game then sees: the frames handed to the
// dispatcher and the states and box, each once.
struct StreamCase {
    const char* name;
    std::function<void(LoopbackPeer&)> peer;
    std::vector<std::string> delivered;
    std::vector<std::string> events;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kOpen{"state 1", "state 2"};
const std::vector<std::string> kLost{"state 1", "state 2", "state 7", "box"};

// The code runs from 0x1000 to 0x1FFF and starts over at i = 4096, while the body is the low byte
// of i. Neighbouring frames always differ, so a lost, doubled or swapped one is noticed.
std::vector<std::string> tinyFrames(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(codeAndBody(static_cast<uint16_t>(0x1000 + i % 4096), std::string(1, char(i))));
    return v;
}

const StreamCase kStreamCases[] = {
    {"close_inside_the_length_field",
     [](LoopbackPeer& p) {
         // The first two bytes of a next frame's length follow the whole one. The explicit size is
         // needed because the literal consists of zero bytes.
         p.send(LoopbackPeer::frame(0x1003, "whole") + std::string("\0\0", 2));
         p.closeClient();
     },
     {codeAndBody(0x1003, "whole")}, kLost},
    {"reset_inside_the_length_field",
     [](LoopbackPeer& p) {
         p.send(LoopbackPeer::frame(0x1003, "whole") + std::string("\0\0\0", 3));
         // A reset can throw away data that the receiver has not read yet, so the whole frame is
         // given time to be taken in first.
         p.pause(100);
         p.resetClient();
     },
     {codeAndBody(0x1003, "whole")}, kLost},
    {"close_inside_the_body",
     [](LoopbackPeer& p) {
         // Eight bytes are the length, the code and the first two bytes of the body. A frame that
         // never becomes complete must not be dispatched in part.
         p.send(LoopbackPeer::frame(0x1003, "cut short").substr(0, 8));
         p.closeClient();
     },
     {}, kLost},
    {"reset_inside_the_body",
     [](LoopbackPeer& p) {
         p.send(LoopbackPeer::frame(0x1003, "cut short").substr(0, 8));
         p.pause(100);
         p.resetClient();
     },
     {}, kLost},
    {"close_after_one_and_a_half_frames",
     [](LoopbackPeer& p) {
         std::string second = LoopbackPeer::frame(0x1005, "second half");
         // The second frame is 17 bytes and 8 of them are sent: enough for its length and code,
         // not for its body.
         p.send(LoopbackPeer::frame(0x1003, "first") + second.substr(0, second.size() / 2));
         p.closeClient();
     },
     {codeAndBody(0x1003, "first")}, kLost},
    {"frame_too_large_for_the_buffer_then_a_good_one",
     [](LoopbackPeer& p) {
         // The whole frame is 600004 bytes: 6 for length and code, the rest body. It is dropped
         // without ending the connection, so the reader has to skip exactly its bytes to find the
         // next frame.
         std::string big = LoopbackPeer::frame(0x1059, std::string(600004 - 6, 'B'));
         p.send(big + LoopbackPeer::frame(0x1003, "after"), {100000, 100000, 100000, 100000, 100000, 100000});
     },
     {codeAndBody(0x1003, "after")}, kOpen},
    {"ten_thousand_tiny_frames",
     [](LoopbackPeer& p) {
         std::string s;
         for (const std::string& f : tinyFrames(10000)) s += std::string("\0\0\0\x03", 4) + f;
         // A tiny frame takes 7 bytes. The first chunk is just one of them; the second ends 5007
         // bytes into the stream, two bytes into the length of the 716th.
         p.send(s, {7, 5000, 1, 30000});
     },
     tinyFrames(10000), kOpen},
    {"frame_of_a_code_alone_reaches_the_dispatcher_with_an_empty_body",
     [](LoopbackPeer& p) { p.send(LoopbackPeer::frame(0x1060, "") + LoopbackPeer::frame(0x1003, "next")); },
     {codeAndBody(0x1060, ""), codeAndBody(0x1003, "next")}, kOpen},
    {"one_byte_frame_is_dropped",
     [](LoopbackPeer& p) { p.send(std::string("\0\0\0\x01\x10", 5) + LoopbackPeer::frame(0x1003, "next")); },
     {codeAndBody(0x1003, "next")}, kOpen},
};

// Runs each stream case with the fixture's recorder and dispatcher hook, and also checks that
// nothing of the connection remains.
class NetConnectionStream : public NetConnection, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(NetConnectionStream, DeliversWhatIsWholeAndReportsEachStateOnce) {
    const StreamCase& c = GetParam();
    LoopbackPeer peer;
    // Counted after the peer was made and before the connect, so only the connection's own threads
    // and descriptors can make a difference.
    const Held before;
    NetManager::setDispatcher(&Dispatched::record);
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    c.peer(peer);
    ASSERT_TRUE(peer.waitIdle(10000));
    if (c.events == kLost) {
        ASSERT_TRUE(stepUntil([&] { return rec.has("box"); }));
    }
    // Waits for at least the expected number. The frames run after that give a surplus one time to
    // appear, and the exact count then catches it.
    ASSERT_TRUE(stepUntil([&] { return Dispatched::frames.size() >= c.delivered.size(); }))
        << Dispatched::frames.size() << " of " << c.delivered.size() << " delivered";
    pumpFor(150);
    EXPECT_EQ(rec.events, c.events);
    ASSERT_EQ(Dispatched::frames.size(), c.delivered.size());
    for (size_t i = 0; i < c.delivered.size(); ++i)
        ASSERT_TRUE(Dispatched::frames[i] == c.delivered[i]) << "frame " << i;
    NetManager::g_close();
    expectBackTo(before);
}

INSTANTIATE_TEST_SUITE_P(Peer, NetConnectionStream, ::testing::ValuesIn(kStreamCases),
                         [](const ::testing::TestParamInfo<StreamCase>& p) { return std::string(p.param.name); });

TEST_F(NetConnection, CloseWhileThePeerTricklesStopsAtOnceAndDeliversNothing) {
    LoopbackPeer peer;
    const Held before;
    NetManager::setDispatcher(&Dispatched::record);
    connect(peer.port());
    ASSERT_TRUE(pumpUntilEvent("state 2"));
    std::string slow = LoopbackPeer::frame(0x1003, "a byte at a time");
    // Each chunk is one byte, and the frame has 22 of them, so the close comes while the frame is
    // still incomplete.
    peer.send(slow, std::vector<size_t>(slow.size(), 1), 100);
    pumpFor(350);
    const auto start = std::chrono::steady_clock::now();
    NetManager::g_close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    pumpFor(250);
    // A close asked for by the game is not a loss: no "state 7" and no box may follow it.
    EXPECT_EQ(rec.events, kOpen);
    EXPECT_TRUE(Dispatched::frames.empty());
    // The peer must see the connection end although it still had bytes to send.
    EXPECT_TRUE(peer.waitForClientClose());
    expectBackTo(before);
}
