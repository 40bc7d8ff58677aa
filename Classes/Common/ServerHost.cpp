/*
 * Works out the server host and the two ports by trying the command line, the environment, the
 * stored settings and a built-in default in turn. Nothing is cached: each call goes through the
 * sources again, so a changed setting counts from the next call, and a refused value is logged
 * again. An empty host and a port of 0 mean "not set" and are passed over without a log line.
 */
#include "Common/ServerHost.h"

#include <cstdlib>

#include "eng/Log.h"
#include "eng/UserDefault.h"

namespace {
std::string& commandLineHost() {
    // Never deleted, so the text stays usable for code that runs while the program's statics are
    // being destroyed.
    static auto* s = new std::string;
    return *s;
}

int& commandLinePort(bool login) {
    static int ports[2] = {0, 0};
    return ports[login ? 1 : 0];
}

// A whole decimal number from 1 to 65535, else 0.
int parsePort(const char* text) {
    if (!text || !*text) return 0;
    long long v = 0;
    for (const char* p = text; *p; ++p) {
        // Testing v before it grows bounds it at 65535 * 10 + 9 = 655359, so a long row of digits
        // cannot overflow. "1234567" stops at its last digit, with v at 123456; "70000" runs to
        // the end and is refused by the range check. Signs and spaces are refused as well.
        if (*p < '0' || *p > '9' || v > 65535) return 0;
        v = v * 10 + (*p - '0');
    }
    return ServerHost::isValidPort(v) ? static_cast<int>(v) : 0;
}

int port(bool login) {
    const char* what = login ? "login" : "update";
    // Only 0 counts as unset here; a negative number enters the block and is logged.
    if (int p = commandLinePort(login)) {
        if (ServerHost::isValidPort(p)) return p;
        eng::log("%s port %d from the command line is not a port, ignored", what, p);
    }
    const char* envName = login ? ServerHost::kLoginPortEnv : ServerHost::kUpdatePortEnv;
    const char* env = std::getenv(envName);
    if (env && *env) {
        // A variable set to "0" is logged as no port, whereas a stored 0 is silently taken as
        // unset.
        if (int p = parsePort(env)) return p;
        eng::log("%s port from %s is not a port, ignored", what, envName);
    }
    auto* ud = eng::UserDefault::getInstance();
    const char* key = login ? ServerHost::kLoginPortKey : ServerHost::kUpdatePortKey;
    int stored = ud->getIntegerForKey(key, 0);
    if (stored != 0) {
        if (ServerHost::isValidPort(stored)) return stored;
        eng::log("%s port %d from the settings is not a port, ignored", what, stored);
    }
    return login ? ServerHost::kLoginPort : ServerHost::kUpdatePort;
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
    // Only the length and the characters are checked, not the form of an address: "999.1" passes.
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
    // The null test must come first, since usable builds a std::string from the pointer.
    if (env && usable(env, kEnvVar)) return env;
    std::string stored = eng::UserDefault::getInstance()->getStringForKey(kSettingKey);
    if (usable(stored, "the settings")) return stored;
    return kDefault;
}

int ServerHost::updatePort() { return port(false); }
int ServerHost::loginPort() { return port(true); }

void ServerHost::setCommandLinePorts(int update, int login) {
    commandLinePort(false) = update;
    commandLinePort(true) = login;
}
