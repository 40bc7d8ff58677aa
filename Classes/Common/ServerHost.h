#pragma once
// The server host that the update service and the login gateway share. First set wins:
//   the command line       --server HOST
//   the environment        VELMORA_SERVER_HOST
//   the stored settings    "velmora_server_host"
//   else                   127.0.0.1
// A value that cannot be a host name or address (empty, 256 bytes or longer, or holding
// anything but letters, digits, '.', '-', '_' and ':') is logged and the next one is used.
//
// The two ports, the same way:
//   --update-port N / --login-port N, VELMORA_UPDATE_PORT / VELMORA_LOGIN_PORT, the
//   settings "velmora_update_port" / "velmora_login_port", else 8999 and 8000.
// A port that is not a whole number from 1 to 65535 is logged and the next one is used.
#include <string>

class ServerHost {
public:
    ServerHost() = delete;

    static constexpr const char* kDefault = "127.0.0.1";
    static constexpr const char* kEnvVar = "VELMORA_SERVER_HOST";
    static constexpr const char* kSettingKey = "velmora_server_host";
    static constexpr const char* kFlag = "--server";
    static constexpr int kUpdatePort = 8999;
    static constexpr int kLoginPort = 8000;
    static constexpr const char* kUpdatePortEnv = "VELMORA_UPDATE_PORT";
    static constexpr const char* kLoginPortEnv = "VELMORA_LOGIN_PORT";
    static constexpr const char* kUpdatePortKey = "velmora_update_port";
    static constexpr const char* kLoginPortKey = "velmora_login_port";
    static constexpr size_t kMaxLength = 255;

    static std::string get();
    // The command line's value; an empty text forgets it.
    static void setCommandLineHost(const std::string& host);
    static bool isValid(const std::string& host);

    static int updatePort();
    static int loginPort();
    // The command line's ports; 0 forgets one.
    static void setCommandLinePorts(int updatePort, int loginPort);
    static bool isValidPort(long long port) { return port >= 1 && port <= 65535; }
};
