#pragma once
// The protected store of the Linux desktop: the Secret Service (the session's keyring)
// over D-Bus. Secrets are kept under the schema "com.tessil.velmora.Secret" with the
// attribute "key".
//
// The keyring is only ever called from the store's own worker thread, one call at a time
// in the order asked, so that a slow or prompting keyring never holds a frame: a value
// stored is at hand at once and written behind; a value looked up arrives in a later
// frame (loadAsync). Outcomes come back to the main thread.
//
// Where no Secret Service answers (no session bus, no keyring, a locked one that cannot
// prompt), one log line says why and values are kept in memory for this run only: a
// secret is never written anywhere in plain text.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "eng/ProtectedStoreBackend.h"

namespace host {

class SecretServiceStore : public eng::ProtectedStoreBackend {
public:
    static constexpr const char* kSchemaName = "com.tessil.velmora.Secret";
    // How long the end of the store waits for writes still queued.
    static constexpr std::chrono::milliseconds kShutdownWait{5000};

    // The keyring's two calls, made on the worker thread only. Each sets why when the
    // service failed (a lookup of an absent key returns nullopt with why empty).
    struct Keyring {
        std::function<bool(const std::string& key, const std::string& value, std::string& why)> store;
        std::function<std::optional<std::string>(const std::string& key, std::string& why)> lookup;
    };

    // The session's Secret Service (or, built without it, memory for this run).
    SecretServiceStore();
    explicit SecretServiceStore(Keyring keyring, std::chrono::milliseconds shutdownWait = kShutdownWait);
    // Waits (up to the shutdown wait) for the writes still queued; answers lookups still
    // waiting with what is known.
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    // At once; the keyring write follows on the worker.
    bool store(const std::string& key, const std::string& value) override;
    // Waits for the keyring when the value is not at hand: not from the frame loop.
    std::optional<std::string> load(const std::string& key) const override;
    void loadAsync(const std::string& key, Loaded done) override;
    // True until the service has failed once (as far as the outcomes known so far say).
    bool isPersistent() const override;
    void reopen() override;
    void flush() override;

    // Whether the library was built with Secret Service support.
    static bool isSupported();

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace host
