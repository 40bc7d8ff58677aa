#pragma once
// The server host that the update service and the login gateway share. First set wins:
//   the command line       --server HOST
//   the environment        VELMORA_SERVER_HOST
//   the stored settings    "velmora_server_host"
//   else                   127.0.0.1
// A value that cannot be a host name or address (empty, 256 bytes or longer, or holding
// anything but letters, digits, '.', '-', '_' and ':') is logged and the next one is used.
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
    static constexpr size_t kMaxLength = 255;

    static std::string get();
    // The command line's value; an empty text forgets it.
    static void setCommandLineHost(const std::string& host);
    static bool isValid(const std::string& host);
};
