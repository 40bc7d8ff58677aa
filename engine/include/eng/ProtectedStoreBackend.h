#pragma once
// Where the ProtectedStore keeps secrets: a platform keyring or, where none is
// available, somewhere that never writes them to disk.
#include <functional>
#include <optional>
#include <string>

namespace eng {

class ProtectedStoreBackend {
public:
    virtual ~ProtectedStoreBackend() = default;
    // True when the value was kept (for a non-persistent backend: for this run).
    virtual bool store(const std::string& key, const std::string& value) = 0;
    virtual std::optional<std::string> load(const std::string& key) const = 0;
    // The value handed to done on the main thread: at once when it is at hand, else in a
    // later frame (a keyring that answers slowly must not hold a frame). done runs once.
    using Loaded = std::function<void(const std::optional<std::string>&)>;
    virtual void loadAsync(const std::string& key, Loaded done) { done(load(key)); }
    // Waits until work handed to another thread is done and its outcome known.
    virtual void flush() {}
    // Whether values survive a restart of the application.
    virtual bool isPersistent() const = 0;
    // What a restart does to this backend's view (tests' reopen).
    virtual void reopen() {}
};

} // namespace eng
