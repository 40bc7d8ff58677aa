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
    // Receives each frame on the main thread: code and the body after it.
    using Dispatcher = int (*)(unsigned short code, const char* body, long len);

    // The receive thread reads whatever the socket holds, up to this much at a time, as
    // soon as it is readable; the poll interval bounds how long a stop request waits.
    static constexpr int kReadSize = 64 * 1024;
    static constexpr int kPollIntervalMs = 50;
    static constexpr int kSendIntervalMs = 50;
    // What may wait for the main thread, which takes one item per frame. A peer that
    // outruns it this far cannot be followed any more: the connection is lost. The count
    // leaves room for a burst of ten thousand small frames, which one read can bring.
    static constexpr size_t kUiQueueMaxFrames = 16384;
    static constexpr size_t kUiQueueMaxBytes = 8u << 20;
    // How long one resolved address may take to accept the connection.
    static constexpr int kConnectTimeoutMs = 10000;
    // Name lookups still running, abandoned ones included. getaddrinfo cannot be
    // interrupted, so a stopped attempt leaves its lookup behind; past this many, a new
    // attempt waits for one to finish instead of starting another.
    static constexpr int kMaxPendingLookups = 4;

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
    // Replaces the dispatcher (tests); null restores velmora_msgParse.
    static void setDispatcher(Dispatcher d);
    // Replaces the connect timeout (tests); 0 restores kConnectTimeoutMs.
    static void setConnectTimeout(int ms);
    // Lookup threads still running, abandoned ones included.
    static int pendingLookups();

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
    void queueFrame(const char* frame, int len);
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
    // Guarded by uiMutex: the frames waiting in uiQueue and their bytes, and whether the
    // loss was posted (no frame of this connection is queued after it).
    size_t uiFrames = 0, uiBytes = 0;
    bool lossPosted = false;
    bool queueOverflow = false;  // receive thread only
    Queue sendQueue;
    std::mutex uiMutex, sendMutex;
    std::thread recvThread, sendThread;
    std::atomic<bool> recvStop{false}, sendStop{false};
    std::mutex stopMutex;
    int wakeFd = -1;  // an eventfd written by every stop request, polled beside the socket
    std::condition_variable stopCv;
    Delegate* delegate = nullptr;
    bool started = false;
};
