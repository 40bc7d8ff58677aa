// Where the update service and the login gateway are looked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Common/ServerHost.h"
#include "eng/Log.h"
#include "eng/TempRoots.h"
#include "eng/UserDefault.h"

namespace {
struct EnvHost {
    explicit EnvHost(const char* v) {
        if (v) setenv(ServerHost::kEnvVar, v, 1);
        else unsetenv(ServerHost::kEnvVar);
    }
    ~EnvHost() { unsetenv(ServerHost::kEnvVar); }
};
} // namespace

TEST(ServerHost, CommandLineThenEnvironmentThenSettingsThenDefault) {
    eng::TempRoots roots;
    struct Case {
        const char* name;
        const char* flag;
        const char* env;
        const char* setting;
        const char* expected;
    } cases[] = {
        {"nothing set", "", nullptr, "", "127.0.0.1"},
        {"setting", "", nullptr, "s.example", "s.example"},
        {"environment over setting", "", "e.example", "s.example", "e.example"},
        {"flag over all", "10.1.2.3", "e.example", "s.example", "10.1.2.3"},
        {"IPv6", "::1", nullptr, "", "::1"},
        {"bad flag falls through", "a b;rm", "e.example", "", "e.example"},
        {"bad environment falls through", "", "host/x", "s.example", "s.example"},
        {"too long falls to the default", "", nullptr, "", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        eng::LogCapture log;
        ServerHost::setCommandLineHost(c.flag);
        EnvHost env(c.env);
        std::string setting = std::string(c.name) == "too long falls to the default" ? std::string(256, 'h') : c.setting;
        eng::UserDefault::getInstance()->setStringForKey(ServerHost::kSettingKey, setting);
        EXPECT_EQ(ServerHost::get(), c.expected);
        if (std::string(c.name).find("falls") != std::string::npos) {
            EXPECT_TRUE(log.contains("is not a host name or address, ignored"));
        }
    }
    ServerHost::setCommandLineHost("");
    EXPECT_EQ(ServerHost::kUpdatePort, 8999);
    EXPECT_EQ(ServerHost::kLoginPort, 8000);
}
