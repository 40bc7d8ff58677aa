// The desktop protected store's worker, against a keyring of the test's own that can be
// held, made to fail, or made to hang: the keyring is called off the main thread in the
// order asked, and frames go on while it is slow.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "SecretServiceStore.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Scene.h"
#include "support/FramePump.h"

namespace {

using namespace std::chrono_literals;

// A keyring with a gate: while held, every call waits (at most kGateLimit, so that a store
// that waited for its keyring is seen as such rather than hanging the test).
class TestKeyring {
public:
    static constexpr auto kGateLimit = 3s;

    // The functions keep a pointer to this object, so it must outlive the worker that calls them.
    // Each takes the mutex, passes the gate, and counts itself as finished whether it succeeded or
    // failed.
    host::SecretServiceStore::Keyring calls() {
        host::SecretServiceStore::Keyring k;
        k.store = [this](const std::string& key, const std::string& value, std::string& why) {
            std::unique_lock<std::mutex> lock(mutex_);
            enter(lock);
            // The failure text is read after the gate, so a failure set while a call is held
            // applies to that call too.
            if (!failWith.empty()) {
                why = failWith;
                return done(false);
            }
            values[key] = value;
            return done(true);
        };
        k.lookup = [this](const std::string& key, std::string& why) -> std::optional<std::string> {
            std::unique_lock<std::mutex> lock(mutex_);
            enter(lock);
            std::optional<std::string> v;
            if (!failWith.empty()) why = failWith;
            else if (auto it = values.find(key); it != values.end()) v = it->second;
            // Only the count matters here, so the result is dropped. A missing key leaves the
            // reason untouched, which tells it apart from a failure; both return no value.
            done(true);
            return v;
        };
        return k;
    }
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        gate_.notify_all();
    }
    // Waits until n calls have finished.
    bool finished(int n, std::chrono::milliseconds limit = 5s) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Shares its condition variable with the gate, so a wake-up may be meant for the other
        // kind of waiter; the predicate sorts that out. Returns false if the limit passes first.
        return gate_.wait_for(lock, limit, [&] { return finished_ >= n; });
    }
    int finishedCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return finished_;
    }
    bool calledOnMainThread() {
        std::lock_guard<std::mutex> lock(mutex_);
        return onMain_;
    }
    std::map<std::string, std::string> contents() {
        std::lock_guard<std::mutex> lock(mutex_);
        return values;
    }
    void set(const std::string& key, const std::string& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        values[key] = value;
    }
    void fail(const std::string& why) {
        std::lock_guard<std::mutex> lock(mutex_);
        failWith = why;
    }

private:
    // Notes the calling thread before waiting, so a call on the main thread is recorded even while
    // held. The wait releases the mutex, which lets the test open the gate or read the counts
    // meanwhile. Its result is ignored: after kGateLimit the call goes ahead with the gate still
    // shut.
    void enter(std::unique_lock<std::mutex>& lock) {
        if (std::this_thread::get_id() == main_) onMain_ = true;
        gate_.wait_for(lock, kGateLimit, [&] { return !held_; });
    }
    // Call with the mutex held. Passes its argument through, so that a caller can count and return
    // in one statement.
    bool done(bool ok) {
        ++finished_;
        gate_.notify_all();
        return ok;
    }
    std::mutex mutex_;
    std::condition_variable gate_;
    std::map<std::string, std::string> values;
    std::string failWith;
    bool held_ = false, onMain_ = false;
    int finished_ = 0;
    // Taken when the keyring is built, which happens on the test's own thread as part of the
    // fixture.
    const std::thread::id main_ = std::this_thread::get_id();
};

class SecretStore : public ::testing::Test {
protected:
    void SetUp() override { eng::Director::getInstance()->runWithScene(eng::Scene::create()); }
    void TearDown() override {
        // The gate is opened before the store ends, or a test that left it shut would make the
        // store's end wait on a held call.
        keyring.open();
        store.reset();
        eng::Director::getInstance()->reset();
    }
    void make(std::chrono::milliseconds shutdownWait = host::SecretServiceStore::kShutdownWait) {
        store = std::make_unique<host::SecretServiceStore>(keyring.calls(), shutdownWait);
    }
    // Declared before the store, so it is destroyed after it; the store's calls point into it.
    TestKeyring keyring;
    std::unique_ptr<host::SecretServiceStore> store;
};

// What a lookup handed back, and on which thread.
struct Answer {
    int calls = 0;
    std::optional<std::string> value;
    bool onMainThread = false;
};
// Builds a callback that records into the given answer. The answer is captured by reference and
// must live until the callback has run; the thread that calls this function is the one taken as
// main.
host::SecretServiceStore::Loaded into(Answer& a) {
    const std::thread::id main = std::this_thread::get_id();
    return [&a, main](const std::optional<std::string>& v) {
        ++a.calls;
        a.value = v;
        a.onMainThread = std::this_thread::get_id() == main;
    };
}

} // namespace

TEST_F(SecretStore, TheKeyringIsCalledOffTheMainThreadInTheOrderAsked) {
    make();
    keyring.set("old", "kept from before");
    store->store("a", "1");
    // The same key twice makes the order visible: were the writes swapped, the keyring would end
    // with "1" instead of "2".
    store->store("a", "2");
    store->store("b", "3");
    EXPECT_EQ(store->load("old"), "kept from before") << "a load waits for the keyring";
    EXPECT_EQ(store->load("none"), std::nullopt);
    // No flush is needed first: the loads were queued behind the three writes, so their answers
    // mean that the writes have landed.
    EXPECT_EQ(keyring.contents(), (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}, {"old", "kept from before"}}));
    EXPECT_FALSE(keyring.calledOnMainThread());
    EXPECT_TRUE(store->isPersistent());
}

TEST_F(SecretStore, AHeldKeyringHoldsNoFrameAndItsAnswerComesInALaterFrame) {
    make();
    keyring.set("pw", "from the keyring");
    keyring.hold();
    store->store("name", "walker");
    EXPECT_EQ(keyring.finishedCount(), 0) << "the store came back before its keyring write";
    EXPECT_EQ(store->load("name"), "walker") << "a stored value is at hand at once";

    Answer known, looked;
    store->loadAsync("name", into(known));
    EXPECT_EQ(known.calls, 1) << "at hand: handed over at once";
    store->loadAsync("pw", into(looked));
    // Had a frame waited for the keyring, the gate would have timed out after 3 s and let calls
    // finish, and the count of 0 below would fail.
    for (int i = 0; i < 10; ++i) eng::headless::step();
    EXPECT_EQ(looked.calls, 0) << "frames ran while the keyring was held";
    EXPECT_EQ(keyring.finishedCount(), 0);

    keyring.open();
    // The answer is handed over on the main thread while frames run, so frames have to be pumped
    // until it arrives.
    ASSERT_TRUE(support::pumpUntil([&] { return looked.calls > 0; }));
    EXPECT_EQ(looked.calls, 1);
    EXPECT_EQ(looked.value, "from the keyring");
    EXPECT_TRUE(looked.onMainThread);
    store->flush();
    EXPECT_EQ(keyring.contents().at("name"), "walker");
}

TEST_F(SecretStore, AStoreMadeWhileALookupWasOnItsWayWins) {
    make();
    keyring.set("pw", "old");
    keyring.hold();
    Answer a;
    store->loadAsync("pw", into(a));
    // The lookup is ahead of this write in the queue and still finds "old" in the keyring; the
    // answer must be the newer value all the same.
    store->store("pw", "new");
    keyring.open();
    ASSERT_TRUE(support::pumpUntil([&] { return a.calls > 0; }));
    EXPECT_EQ(a.value, "new");
    EXPECT_EQ(store->load("pw"), "new");
    store->flush();
    EXPECT_EQ(keyring.contents().at("pw"), "new");
}

// A service that fails keeps what was stored for this run only, says why once, and is not
// asked again.
TEST_F(SecretStore, AFailingServiceKeepsValuesForThisRunAndSaysWhyOnce) {
    struct Case {
        const char* name;
        bool failFirstStore;  // else the first lookup fails
    } cases[] = {{"a write fails", true}, {"a lookup fails", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the failure left by the previous case, and the next line puts back the value that
        // both cases expect to find untouched at the end.
        keyring.fail("");
        keyring.set("pw", "before");
        make();
        eng::LogCapture log;
        keyring.fail("the collection is locked");
        Answer a;
        if (c.failFirstStore) store->store("pw", "typed");
        else store->loadAsync("pw", into(a));
        store->flush();
        EXPECT_FALSE(store->isPersistent());
        EXPECT_EQ(log.count("the Secret Service is not available (the collection is locked)"), 1u);
        // Taken after the flush, so the failed call is already counted; the two stores that follow
        // must not raise it.
        const int calls = keyring.finishedCount();
        store->store("pw", "second");
        store->store("other", "x");
        store->flush();
        EXPECT_EQ(keyring.finishedCount(), calls) << "not asked again";
        EXPECT_EQ(store->load("pw"), "second");
        if (!c.failFirstStore) {
            EXPECT_EQ(a.value, std::nullopt);
        }
        // The failing call returned before writing and later ones never reached the keyring, so
        // neither "typed" nor "second" is there.
        EXPECT_EQ(keyring.contents().at("pw"), "before");
        EXPECT_EQ(log.count("not available"), 1u);
        // Ends the store while the answer and the log capture of this round are still in scope.
        store.reset();
    }
}

TEST_F(SecretStore, EndingTheStoreLandsQueuedWritesAndGivesUpOnAHungKeyring) {
    // Writes still queued land before the end returns.
    make();
    keyring.hold();
    for (int i = 0; i < 3; ++i) store->store("k" + std::to_string(i), std::to_string(i));
    // The gate has to be opened from a second thread, because the main one is blocked in the reset
    // below until the queued writes have landed.
    std::thread opener([this] {
        std::this_thread::sleep_for(50ms);
        keyring.open();
    });
    store.reset();
    opener.join();
    EXPECT_EQ(keyring.contents().size(), 3u);

    // A keyring that does not answer within the bound is left behind; a lookup still
    // waiting gets no value.
    make(100ms);
    // The gate would hold a call for up to 3 s, far beyond the 100 ms this store is given, so the
    // bound is what ends the wait.
    keyring.hold();
    Answer a;
    store->loadAsync("pw", into(a));
    store->store("late", "x");
    eng::LogCapture log;
    store.reset();
    EXPECT_EQ(log.count("did not answer within 100 ms"), 1u);
    // No frame runs between the request and this check, so the callback was called by the store's
    // end itself.
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.value, std::nullopt);
    keyring.open();
    // Five is the three writes of the first part plus the lookup and the "late" write of this one.
    // Waiting here also keeps the keyring alive until the worker has made its last call.
    EXPECT_TRUE(keyring.finished(5)) << "the worker left behind finishes on its own";
    for (int i = 0; i < 3; ++i) eng::headless::step();  // its posted outcome finds no store
}
