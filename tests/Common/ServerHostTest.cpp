// Where the update service and the login gateway are looked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Common/ServerHost.h"
#include "eng/Log.h"
#include "eng/TempRoots.h"
#include "eng/UserDefault.h"

namespace {
// Sets the host variable for one scope. Null means unset, which differs from an empty value. The
// destructor clears it, so a case cannot pass its environment on to the next one.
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
        // The 256-character name is built here and replaces the empty setting in the table. The
        // case is picked by its name, so the two strings must stay equal.
        std::string setting = std::string(c.name) == "too long falls to the default" ? std::string(256, 'h') : c.setting;
        eng::UserDefault::getInstance()->setStringForKey(ServerHost::kSettingKey, setting);
        EXPECT_EQ(ServerHost::get(), c.expected);
        // The case names carry meaning: a name containing "falls" expects a refused value to be
        // logged. A new case with a bad value needs that word to get the check.
        if (std::string(c.name).find("falls") != std::string::npos) {
            EXPECT_TRUE(log.contains("is not a host name or address, ignored"));
        }
    }
    // The command-line host is static, so it is cleared for the tests that follow.
    ServerHost::setCommandLineHost("");
    EXPECT_EQ(ServerHost::kUpdatePort, 8999);
    EXPECT_EQ(ServerHost::kLoginPort, 8000);
}

// The update and login ports are resolved separately, each through the same four sources. In the
// last case 70000 is refused and the environment's 6001 is used, while -1 is refused and, with
// nothing else set, login ends at 8000.
TEST(ServerHost, PortsFromTheCommandLineTheEnvironmentTheSettingsOrTheDefaults) {
    eng::TempRoots roots;
    struct Case {
        const char* name;
        // 0 stands for "not given" here and in the settings, and passes on without a log line, as
        // the first case shows. Other values outside the port range, such as -1 or 65536, are
        // logged.
        int flagUpdate, flagLogin;
        const char* envUpdate;  // null: unset
        const char* envLogin;
        int setUpdate, setLogin;
        int update, login;
        // One flag for both ports: true when at least one value on the way was refused. In the
        // "80a" case the empty login variable adds nothing to that.
        bool logged;
    } cases[] = {
        {"nothing set", 0, 0, nullptr, nullptr, 0, 0, 8999, 8000, false},
        {"settings", 0, 0, nullptr, nullptr, 7001, 7002, 7001, 7002, false},
        {"environment over settings", 0, 0, "6001", "6002", 7001, 7002, 6001, 6002, false},
        {"command line over all", 5001, 5002, "6001", "6002", 7001, 7002, 5001, 5002, false},
        {"not a number falls through", 0, 0, "80a", "", 7001, 0, 7001, 8000, true},
        {"out of range falls through", 0, 0, "70000", "0", 0, 0, 8999, 8000, true},
        {"a bad setting falls to the default", 0, 0, nullptr, nullptr, 65536, -4, 8999, 8000, true},
        {"a bad command line falls through", 70000, -1, "6001", nullptr, 0, 0, 6001, 8000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::LogCapture log;
        ServerHost::setCommandLinePorts(c.flagUpdate, c.flagLogin);
        // The variables are set or cleared in each case, so nothing carries over from the case
        // before.
        c.envUpdate ? setenv(ServerHost::kUpdatePortEnv, c.envUpdate, 1) : unsetenv(ServerHost::kUpdatePortEnv);
        c.envLogin ? setenv(ServerHost::kLoginPortEnv, c.envLogin, 1) : unsetenv(ServerHost::kLoginPortEnv);
        auto* ud = eng::UserDefault::getInstance();
        ud->setIntegerForKey(ServerHost::kUpdatePortKey, c.setUpdate);
        ud->setIntegerForKey(ServerHost::kLoginPortKey, c.setLogin);
        EXPECT_EQ(ServerHost::updatePort(), c.update);
        EXPECT_EQ(ServerHost::loginPort(), c.login);
        EXPECT_EQ(log.contains("is not a port, ignored"), c.logged);
    }
    // Ports and environment belong to the whole process; both are put back to "not given" for
    // later tests.
    ServerHost::setCommandLinePorts(0, 0);
    unsetenv(ServerHost::kUpdatePortEnv);
    unsetenv(ServerHost::kLoginPortEnv);
}
