/*
 * Keeps secrets in a main-thread map and passes keyring calls to one worker thread. A store or
 * lookup becomes a Job; the worker runs it, leaves an Outcome and posts apply() to the main
 * thread, which updates the map and answers waiting callbacks. Only the Queue is shared, under its
 * mutex, while the rest of Core belongs to the main thread. After the first failure, new stores
 * stay in the map and no more jobs are queued.
 */
#include "SecretServiceStore.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "eng/Director.h"
#include "eng/Log.h"

#if VELMORA_SECRET
#include <libsecret/secret.h>
#endif

namespace host {

namespace {

#if VELMORA_SECRET
// The null name ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema s = {
        SecretServiceStore::kSchemaName,
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// Takes over the error and frees it; a null error gives "no answer".
std::string reason(GError* error) {
    std::string why = error && error->message ? error->message : "no answer";
    if (error) g_error_free(error);
    return why;
}

SecretServiceStore::Keyring sessionKeyring() {
    SecretServiceStore::Keyring k;
    k.store = [](const std::string& key, const std::string& value, std::string& why) {
        GError* error = nullptr;
        std::string label = std::string("velmora ") + key;
        gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                                 nullptr, &error, "key", key.c_str(), nullptr);
        if (!ok) why = reason(error);
        return ok != FALSE;
    };
    k.lookup = [](const std::string& key, std::string& why) -> std::optional<std::string> {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "key", key.c_str(), nullptr);
        // An error and an absent key both return nullopt; only the error fills why, and apply()
        // tells them apart by that.
        if (error) {
            why = reason(error);
            return std::nullopt;
        }
        if (!secret) return std::nullopt;
        std::string value = secret;
        secret_password_free(secret);
        return value;
    };
    return k;
}
#else
// Empty functions make start() mark the keyring as unavailable.
SecretServiceStore::Keyring sessionKeyring() { return {}; }
#endif

// A keyring call asked of the worker, and what came of it.
struct Job {
    // Ties the job to its outcome and to the callback in Core::waiting.
    uint64_t ticket = 0;
    bool lookup = false;
    std::string key, value;
};
struct Outcome {
    uint64_t ticket = 0;
    bool lookup = false;
    std::string key;
    std::string why;  // set when the service failed
    std::optional<std::string> value;
};

// What the worker shares with the main thread. The worker holds it too, so a worker left
// behind by a keyring that never answers touches nothing that is gone.
struct Queue {
    std::mutex mutex;
    std::condition_variable work, settled;
    std::deque<Job> jobs;
    std::deque<Outcome> outcomes;
    // busy covers the job taken off the queue but not yet answered, so that settle() does not take
    // an empty queue for finished work.
    bool busy = false, stopping = false, finished = false;
};

} // namespace

// The main thread's side: what is known this run, and the lookups still waiting.
struct SecretServiceStore::Core : std::enable_shared_from_this<SecretServiceStore::Core> {
    SecretServiceStore::Keyring keyring;
    std::shared_ptr<Queue> queue = std::make_shared<Queue>();
    std::thread worker;
    std::chrono::milliseconds shutdownWait{};
    std::map<std::string, std::string> known;  // stored or found this run
    std::map<uint64_t, Loaded> waiting;
    uint64_t nextTicket = 1;
    // Once false, available stays false for the life of the store; announced limits the log to one
    // line.
    bool available = true, announced = false;
    std::string missing;  // why there is no keyring at all, said at the first store

    void start();
    uint64_t ask(bool lookup, const std::string& key, const std::string& value);
    void apply();
    void settle();
    void unavailable(const std::string& why);
    void stop();
};

void SecretServiceStore::Core::start() {
    if (!keyring.store || !keyring.lookup) {
        available = false;
        if (missing.empty()) missing = "no keyring";
        return;
    }
    // Weak, so that a post arriving after the store is gone finds no Core and does nothing. This
    // needs a Core already owned by a shared_ptr, so start() cannot run in Core's own constructor.
    std::weak_ptr<Core> owner = weak_from_this();
    worker = std::thread([q = queue, k = keyring, owner] {
        std::unique_lock<std::mutex> lock(q->mutex);
        for (;;) {
            q->work.wait(lock, [&] { return q->stopping || !q->jobs.empty(); });
            if (q->jobs.empty()) break;  // stopping, with every queued write done
            Job job = std::move(q->jobs.front());
            q->jobs.pop_front();
            q->busy = true;
            // Unlocked during the keyring call, so that the main thread can queue jobs while a
            // keyring is slow or prompting.
            lock.unlock();
            Outcome out{job.ticket, job.lookup, job.key, {}, {}};
            if (job.lookup) out.value = k.lookup(job.key, out.why);
            else if (!k.store(job.key, job.value, out.why) && out.why.empty()) out.why = "no answer";
            lock.lock();
            // Cleared under the same lock that adds the outcome, so whoever sees the worker idle
            // also finds its result.
            q->busy = false;
            q->outcomes.push_back(std::move(out));
            q->settled.notify_all();
            lock.unlock();
            // If settle() or another call has taken the outcome by then, apply() finds nothing
            // left to do.
            eng::Director::getInstance()->post([owner] {
                if (auto core = owner.lock()) core->apply();
            });
            lock.lock();
        }
        q->finished = true;
        q->settled.notify_all();
    });
}

uint64_t SecretServiceStore::Core::ask(bool lookup, const std::string& key, const std::string& value) {
    uint64_t ticket = nextTicket++;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->jobs.push_back({ticket, lookup, key, value});
    }
    queue->work.notify_one();
    return ticket;
}

// Main thread: takes in what the worker finished, in order.
void SecretServiceStore::Core::apply() {
    auto self = shared_from_this();  // a callback may end the store
    std::deque<Outcome> done;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        // Taken out in one swap so that the callbacks below run without the lock and may use the
        // store again.
        done.swap(queue->outcomes);
    }
    for (Outcome& o : done) {
        if (!o.why.empty()) unavailable(o.why);
        // A value stored meanwhile is newer than the one found.
        if (o.lookup && o.value && !known.count(o.key)) known[o.key] = *o.value;
        auto w = waiting.find(o.ticket);
        // Writes and blocking loads have no callback waiting.
        if (w == waiting.end()) continue;
        // Moved out and erased before the call, because the callback may start another lookup and
        // change the map.
        Loaded cb = std::move(w->second);
        waiting.erase(w);
        auto k = known.find(o.key);
        cb(k != known.end() ? std::optional<std::string>(k->second) : std::nullopt);
    }
}

// Waits until the worker has nothing left, then takes in the outcomes.
void SecretServiceStore::Core::settle() {
    // Without a keyring there is no worker, and nothing would ever end the wait.
    if (worker.joinable()) {
        std::unique_lock<std::mutex> lock(queue->mutex);
        queue->settled.wait(lock, [&] { return queue->finished || (queue->jobs.empty() && !queue->busy); });
    }
    apply();
}

void SecretServiceStore::Core::unavailable(const std::string& why) {
    available = false;
    if (announced) return;
    announced = true;
    eng::log("ProtectedStore: the Secret Service is not available (%s); secrets are kept for this run only",
             why.c_str());
}

void SecretServiceStore::Core::stop() {
    if (worker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            queue->stopping = true;
        }
        // The worker finishes the queued jobs before it leaves its loop, so the wait below covers
        // them too.
        queue->work.notify_one();
        bool finished;
        {
            std::unique_lock<std::mutex> lock(queue->mutex);
            finished = queue->settled.wait_for(lock, shutdownWait, [&] { return queue->finished; });
        }
        if (finished) {
            worker.join();
        } else {
            eng::log("ProtectedStore: the Secret Service did not answer within %lld ms; a secret stored last "
                     "may not be kept",
                     static_cast<long long>(shutdownWait.count()));
            // The detached worker goes on with its own references to the Queue and its own copy of
            // the keyring functions.
            worker.detach();
        }
    }
    apply();
    // Lookups the worker never answered get what is known.
    auto left = std::move(waiting);
    for (auto& [ticket, cb] : left) cb(std::nullopt);
}

SecretServiceStore::SecretServiceStore() : SecretServiceStore(sessionKeyring()) {}

SecretServiceStore::SecretServiceStore(Keyring keyring, std::chrono::milliseconds shutdownWait)
    : core_(std::make_shared<Core>()) {
    // Set before start(), which fills in "no keyring" only when no reason is given yet.
    if (!isSupported()) core_->missing = "built without Secret Service support";
    core_->keyring = std::move(keyring);
    core_->shutdownWait = shutdownWait;
    core_->start();
}

SecretServiceStore::~SecretServiceStore() { core_->stop(); }

#if VELMORA_SECRET
bool SecretServiceStore::isSupported() { return true; }
#else
bool SecretServiceStore::isSupported() { return false; }
#endif

bool SecretServiceStore::store(const std::string& key, const std::string& value) {
    // Outcomes are taken in first, so that a failure already known keeps this value from being
    // queued.
    core_->apply();
    // Entered before the write is queued, so a load right after it finds the value and a lookup
    // still on its way cannot replace it.
    core_->known[key] = value;
    if (core_->available) core_->ask(false, key, value);
    else if (!core_->missing.empty()) core_->unavailable(core_->missing);
    return true;
}

std::optional<std::string> SecretServiceStore::load(const std::string& key) const {
    core_->apply();
    if (!core_->known.count(key) && core_->available) {
        // No callback is registered: the result reaches known through settle(), which also waits
        // for the jobs queued earlier. An absent key is not remembered, so each load of it asks
        // again.
        core_->ask(true, key, {});
        core_->settle();
    }
    auto it = core_->known.find(key);
    if (it == core_->known.end()) return std::nullopt;
    return it->second;
}

// With a known value or no keyring, done runs before this returns; otherwise it runs from a later
// apply().
void SecretServiceStore::loadAsync(const std::string& key, Loaded done) {
    core_->apply();
    auto it = core_->known.find(key);
    if (it != core_->known.end()) {
        done(it->second);
        return;
    }
    if (!core_->available) {
        done(std::nullopt);
        return;
    }
    // The callback is registered after the job is queued, yet cannot miss its answer: outcomes are
    // handed out by apply(), on this same thread.
    core_->waiting[core_->ask(true, key, {})] = std::move(done);
}

bool SecretServiceStore::isPersistent() const {
    core_->apply();
    return core_->available;
}

void SecretServiceStore::reopen() {
    // Queued writes must reach the keyring before the map is cleared, since later loads read them
    // back from there. Values held only in memory are dropped as well.
    core_->settle();
    core_->known.clear();
}

void SecretServiceStore::flush() { core_->settle(); }

}  // namespace host
