#include "Common/ServerHost.h"

#include <cstdlib>

#include "eng/Log.h"
#include "eng/UserDefault.h"

namespace {
std::string& commandLineHost() {
    static auto* s = new std::string;
    return *s;
}

bool usable(const std::string& host, const char* source) {
    if (host.empty()) return false;
    if (ServerHost::isValid(host)) return true;
    eng::log("server host from %s is not a host name or address, ignored", source);
    return false;
}
} // namespace

bool ServerHost::isValid(const std::string& host) {
    if (host.empty() || host.size() > kMaxLength) return false;
    for (unsigned char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '-' || c == '_' || c == ':';
        if (!ok) return false;
    }
    return true;
}

void ServerHost::setCommandLineHost(const std::string& host) { commandLineHost() = host; }

std::string ServerHost::get() {
    if (usable(commandLineHost(), "the command line")) return commandLineHost();
    const char* env = std::getenv(kEnvVar);
    if (env && usable(env, kEnvVar)) return env;
    std::string stored = eng::UserDefault::getInstance()->getStringForKey(kSettingKey);
    if (usable(stored, "the settings")) return stored;
    return kDefault;
}
