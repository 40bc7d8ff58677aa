#pragma once
// The two boxes that tell the player the game cannot go on: the connection was lost,
// or the server restarted. Both carry one button "退出" back to the start screen.
// The message-box code installs the real boxes; until then (and by default) the
// notice is only logged.
#include <functional>

class NetNotice {
public:
    static constexpr const char* kConnectionLostText = "网络断开，游戏将退出!";
    static constexpr const char* kServerRestartText = "服务器已经重启，请退出游戏重新进入!";
    static constexpr const char* kExitCaption = "退出";

    using Handler = std::function<void()>;

    // An empty handler puts the logging default back. Main thread only.
    static void setConnectionLostHandler(Handler h);
    static void setServerRestartHandler(Handler h);

    static void showConnectionLost();
    static void showServerRestart();
};
