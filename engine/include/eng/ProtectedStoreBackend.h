#pragma once
// Where the ProtectedStore keeps secrets: a platform keyring or, where none is
// available, somewhere that never writes them to disk.
#include <optional>
#include <string>

namespace eng {

class ProtectedStoreBackend {
public:
    virtual ~ProtectedStoreBackend() = default;
    // True when the value was kept (for a non-persistent backend: for this run).
    virtual bool store(const std::string& key, const std::string& value) = 0;
    virtual std::optional<std::string> load(const std::string& key) const = 0;
    // Whether values survive a restart of the application.
    virtual bool isPersistent() const = 0;
    // What a restart does to this backend's view (tests' reopen).
    virtual void reopen() {}
};

} // namespace eng
