#pragma once
// Secrets (the account password) under a key, never as plain text in any file.
//
// The backend is a seam: the desktop keyring comes with the account service. Until a
// backend that persists is plugged in, values live in memory for this run only, and
// the first value stored says so in one log line.
#include <memory>
#include <string>

#include "eng/ProtectedStoreBackend.h"

namespace eng {

class ProtectedStore {
public:
    static ProtectedStore* getInstance();

    // False when the backend could not keep the value.
    bool setString(const std::string& key, const std::string& value);
    // "" when nothing is stored under the key. May wait for a keyring: not from the frame
    // loop, where getStringAsync is used.
    std::string getString(const std::string& key) const;
    // The value ("" when none) to done on the main thread: at once when it is at hand,
    // else in a later frame.
    void getStringAsync(const std::string& key, std::function<void(const std::string&)> done);
    // Waits until the backend's queued work is done (tests; shut-down).
    void flush() { backend_->flush(); }
    bool isPersistent() const { return backend_->isPersistent(); }

    // Null puts back the process's default backend (the engine reset does too).
    void setBackend(std::unique_ptr<ProtectedStoreBackend> backend);
    ProtectedStoreBackend& getBackend() { return *backend_; }
    // A new in-memory backend, as the process starts with (it logs its own line).
    static std::unique_ptr<ProtectedStoreBackend> makeMemoryBackend();
    // A restart: the in-memory backend forgets everything.
    void reopen() { backend_->reopen(); }

private:
    ProtectedStore();
    std::unique_ptr<ProtectedStoreBackend> default_;
    std::unique_ptr<ProtectedStoreBackend> custom_;
    ProtectedStoreBackend* backend_ = nullptr;
};

} // namespace eng
