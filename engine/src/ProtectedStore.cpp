/*
 * Keeps strings by key behind a replaceable backend. Reads and writes go through backend_, a
 * borrowed pointer to the custom backend if one is set and to the in-memory default otherwise. The
 * default is kept alongside the custom one, so there is always something to fall back on.
 */
#include "eng/ProtectedStore.h"

#include <map>

#include "eng/Director.h"
#include "eng/Log.h"

namespace eng {
namespace {
class MemoryBackend : public ProtectedStoreBackend {
public:
    bool store(const std::string& key, const std::string& value) override {
        // The notice appears once per backend, at the first write; reopen does not bring it back.
        if (!announced_) {
            announced_ = true;
            log("ProtectedStore: no secure storage service is available; secrets are kept in memory for "
                "this run only and are not saved");
        }
        values_[key] = value;
        return true;
    }
    std::optional<std::string> load(const std::string& key) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    bool isPersistent() const override { return false; }
    // Nothing was saved, so reopening starts empty.
    void reopen() override { values_.clear(); }

private:
    std::map<std::string, std::string> values_;
    bool announced_ = false;
};
} // namespace

ProtectedStore* ProtectedStore::getInstance() {
    static ProtectedStore* s = [] {
        auto* store = new ProtectedStore;
        Director::addResetHook([store] {
            // Drop the custom backend first, so that the reopen no longer reaches it.
            store->setBackend(nullptr);
            store->reopen();
        });
        return store;
    }();
    return s;
}

// default_ has to be initialised before backend_, which borrows its pointer.
ProtectedStore::ProtectedStore() : default_(makeMemoryBackend()), backend_(default_.get()) {}

std::unique_ptr<ProtectedStoreBackend> ProtectedStore::makeMemoryBackend() { return std::make_unique<MemoryBackend>(); }

bool ProtectedStore::setString(const std::string& key, const std::string& value) {
    bool ok = backend_->store(key, value);
    if (!ok) log("ProtectedStore: the value under \"%s\" could not be kept", key.c_str());
    return ok;
}

// A missing key reads as an empty string, just like a stored empty value.
std::string ProtectedStore::getString(const std::string& key) const { return backend_->load(key).value_or(""); }

void ProtectedStore::getStringAsync(const std::string& key, std::function<void(const std::string&)> done) {
    backend_->loadAsync(key, [done = std::move(done)](const std::optional<std::string>& v) { done(v.value_or("")); });
}

void ProtectedStore::setBackend(std::unique_ptr<ProtectedStoreBackend> backend) {
    custom_ = std::move(backend);
    // The assignment above has destroyed the previous custom backend, so backend_ must be pointed
    // elsewhere before its next use.
    backend_ = custom_ ? custom_.get() : default_.get();
}

} // namespace eng
