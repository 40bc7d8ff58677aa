#pragma once
// The protected store of the Linux desktop: the Secret Service (the session's keyring)
// over D-Bus. Secrets are kept under the schema "com.tessil.velmora.Secret" with the
// attribute "key".
//
// Where no Secret Service answers (no session bus, no keyring, a locked one that cannot
// prompt), one log line says why and values are kept in memory for this run only: a
// secret is never written anywhere in plain text.
#include <map>
#include <optional>
#include <string>

#include "eng/ProtectedStoreBackend.h"

namespace host {

class SecretServiceStore : public eng::ProtectedStoreBackend {
public:
    static constexpr const char* kSchemaName = "com.tessil.velmora.Secret";

    bool store(const std::string& key, const std::string& value) override;
    std::optional<std::string> load(const std::string& key) const override;
    // True until the service has failed once.
    bool isPersistent() const override { return available_; }
    void reopen() override { session_.clear(); }

    // Whether the library was built with Secret Service support.
    static bool isSupported();

private:
    void unavailable(const char* why) const;
    mutable bool available_ = isSupported();
    mutable bool announced_ = false;
    std::map<std::string, std::string> session_;
};

}  // namespace host
