#pragma once
// The client's one TCP connection: a receive thread (lookup, connect, reads, frame
// cutting) and a send thread (writes queued frames), with all game logic on the main
// thread, which takes at most one item per frame from the receive side.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Net/FrameAssembler.h"
#include "eng/Ref.h"

// One item of either queue. data belongs to the message.
struct NetMessage {
    enum Type { kFrame = 0, kStateChanged = 1, kConnectionLost = 2 };
    int type = 0;
    char* data = nullptr;  // kFrame: to the main thread code and body; to the send thread the whole frame
    int len = 0;
    int state = 0;         // kStateChanged: the state when the change was posted

    NetMessage() = default;
    NetMessage(const NetMessage&) = delete;
    NetMessage& operator=(const NetMessage&) = delete;
    ~NetMessage() { delete[] data; }
};

// One resolved address of the host, port included.
struct NetAddress {
    sockaddr_storage addr{};
    socklen_t len = 0;
};

class NetManager : public eng::Ref {
public:
    enum NETSTATE {
        NETSTATE_NONE = 0,
        NETSTATE_CONNECTING = 1,
        NETSTATE_CONNECTED = 2,
        NETSTATE_RECONNECTING = 3,  // never entered: there is no automatic reconnection
        NETSTATE_CONNECT_FAILED = 4,
        NETSTATE_HOST_NOT_FOUND = 5,
        NETSTATE_SOCKET_FAILED = 6,
        NETSTATE_CLOSED = 7,
    };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onStateChange(NETSTATE state) = 0;
    };

    // Resolves a host name on a thread of its own; an empty result means not found.
    using Resolver = std::vector<NetAddress> (*)(const char* host, unsigned port);
    // Waits on descriptors as ::poll does, on the connection's own threads.
    using Poller = int (*)(pollfd* fds, nfds_t n, int timeoutMs);

    static constexpr int kReadSize = 1024;
    static constexpr int kPollIntervalMs = 50;
    static constexpr int kSendIntervalMs = 50;

    // Main thread only.
    static void g_connect(const char* host, int port);
    static void g_close();
    static void g_send(const char* frame, int len);
    static void g_setDelegate(Delegate& delegate);
    static void g_delDelegate();
    // Removes the delegate only if it is still this one (a screen that goes away must not
    // clear the delegate a later screen set).
    static void g_delDelegate(const Delegate& delegate);

    // The current connection, or null.
    static NetManager* _gNetManager;

    // Replaces the name lookup (tests); null restores the system resolver.
    static void setResolver(Resolver r);
    static std::vector<NetAddress> systemResolve(const char* host, unsigned port);
    // Replaces the poll call (tests); null restores the system call.
    static void setPoller(Poller p);

    NetManager();
    ~NetManager() override;

    void connect(const char* host, int port);
    void close() { freeRes(); }
    void send(const char* frame, int len);
    void setDelegate(Delegate* d) { delegate = d; }
    void delDelegate() { delegate = nullptr; }

    virtual void update(float dt);

    NETSTATE getState() const { return static_cast<NETSTATE>(state.load()); }
    const char* getHost() const { return host; }
    unsigned getPort() const { return port; }

private:
    using Queue = std::deque<std::unique_ptr<NetMessage>>;
    enum class Write { Done, Stopped, Failed };

    void createThread();
    void connectEx(void*);
    void sendEx(void*);
    bool openConnection();
    bool resolve(std::vector<NetAddress>& out);
    bool waitConnected(int fd);
    void pollLoop();
    Write writeWhole(const char* data, int len);
    void sendNetStateToMainThread(NETSTATE s);
    void sendMessageToUIThread(std::unique_ptr<NetMessage> m);
    void sendMessageToSubThread(std::unique_ptr<NetMessage> m);
    void onUIThreadReceiveMessage(NetMessage* m);
    void connectionBroken(const char* why);
    void reconnect();
    void closeEx();
    void freeRes();
    bool sleepUnlessStopped(const std::atomic<bool>& stop, int ms);
    void requestStop(std::atomic<bool>& stop);

    char host[256] = {};
    unsigned port = 0;
    std::atomic<int> sock{-1};
    std::atomic<int> state{NETSTATE_NONE};
    std::atomic<bool> connectedOnce{false};
    std::atomic<bool> lossReported{false};
    char* recvBuf = nullptr;
    FrameAssembler assembler;
    char recvChunk[kReadSize] = {};
    Queue uiQueue;
    Queue sendQueue;
    std::mutex uiMutex, sendMutex;
    std::thread recvThread, sendThread;
    std::atomic<bool> recvStop{false}, sendStop{false};
    std::mutex stopMutex;
    std::condition_variable stopCv;
    Delegate* delegate = nullptr;
    bool started = false;
};
