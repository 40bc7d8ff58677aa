#include "SecretServiceStore.h"

#include "eng/Log.h"

#if VELMORA_SECRET
#include <libsecret/secret.h>
#endif

namespace host {

#if VELMORA_SECRET
namespace {
const SecretSchema* schema() {
    static const SecretSchema s = {
        SecretServiceStore::kSchemaName,
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

std::string reason(GError* error) {
    std::string why = error && error->message ? error->message : "no answer";
    if (error) g_error_free(error);
    return why;
}
} // namespace

bool SecretServiceStore::isSupported() { return true; }
#else
bool SecretServiceStore::isSupported() { return false; }
#endif

void SecretServiceStore::unavailable(const char* why) const {
    available_ = false;
    if (announced_) return;
    announced_ = true;
    eng::log("ProtectedStore: the Secret Service is not available (%s); secrets are kept for this run only", why);
}

bool SecretServiceStore::store(const std::string& key, const std::string& value) {
#if VELMORA_SECRET
    if (available_) {
        GError* error = nullptr;
        std::string label = std::string("velmora ") + key;
        gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                                 nullptr, &error, "key", key.c_str(), nullptr);
        if (ok) {
            session_.erase(key);
            return true;
        }
        unavailable(reason(error).c_str());
    }
#else
    unavailable("built without Secret Service support");
#endif
    session_[key] = value;
    return true;
}

std::optional<std::string> SecretServiceStore::load(const std::string& key) const {
    auto it = session_.find(key);
    if (it != session_.end()) return it->second;
#if VELMORA_SECRET
    if (!available_) return std::nullopt;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) {
        unavailable(reason(error).c_str());
        return std::nullopt;
    }
    if (!secret) return std::nullopt;
    std::string value = secret;
    secret_password_free(secret);
    return value;
#else
    return std::nullopt;
#endif
}

}  // namespace host
