#pragma once
// A scripted server on 127.0.0.1 for network tests. It listens on a free port (or a chosen
// one), serves one client at a time (a new connection replaces the old one), runs scripted
// actions in order on its own thread (send bytes in chosen chunks with delays, close,
// reset), answers whole frames by the reply rule of their message code, and records every
// byte and every whole frame that it receives.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class LoopbackPeer {
public:
    LoopbackPeer();
    // Listens on the given port of 127.0.0.1 (0: a free one). When the port cannot be
    // had, listening() is false and the peer serves nothing.
    explicit LoopbackPeer(int port);
    ~LoopbackPeer();
    bool listening() const { return listenFd_ >= 0; }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int port() const { return port_; }
    // A port on 127.0.0.1 that nothing listens on: connecting is refused.
    static int refusedPort();
    // A port on 127.0.0.1 whose listener never accepts and whose queue is already full:
    // further connection attempts are dropped, so a connect stays in progress.
    static int stalledPort();
    // A frame: 4-byte big-endian length, 2-byte big-endian code, body.
    static std::string frame(uint16_t code, std::string_view body = {});

    // Sends `bytes` in chunks of the given sizes (the rest, if any, as a last chunk),
    // waiting delayMs before each chunk. Runs after the actions queued before it.
    void send(std::string bytes, std::vector<size_t> chunks = {}, int delayMs = 0);
    void sendFrame(uint16_t code, std::string_view body = {}) { send(frame(code, body)); }
    void pause(int ms);
    void closeClient();  // orderly close: the client reads end of stream
    void resetClient();  // abortive close: the client's read fails
    // While held, the peer reads nothing, so the client's writes fill the socket buffers.
    void holdReads(bool hold);

    // What to answer a whole frame of the code with: the rule gets the frame (length
    // prefix included) and returns the bytes to send, queued like send(); "" sends
    // nothing. Runs on the peer's thread; a later rule for the code replaces the earlier.
    using ReplyRule = std::function<std::string(const std::string& frame)>;
    void onFrame(uint16_t code, ReplyRule rule);

    bool waitForClient(int timeoutMs = 5000) const;
    bool waitForFrames(size_t n, int timeoutMs = 5000) const;
    bool waitForClientClose(int timeoutMs = 5000) const;
    bool waitIdle(int timeoutMs = 5000) const;  // every queued action has run

    std::vector<std::string> frames() const;  // length prefix included
    std::string received() const;
    int accepted() const;

private:
    struct Action {
        enum Kind { Send, Close, Reset, Pause } kind;
        std::string bytes;
        int delayMs = 0;
    };
    void run();
    void push(Action a);
    void dropClient(bool reset);
    void onBytes(const char* p, size_t n);
    template <class Pred>
    bool waitFor(int timeoutMs, Pred pred) const;

    int listenFd_ = -1;
    int wakeFd_ = -1;
    int clientFd_ = -1;  // peer thread only
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stop_ = false;
    std::deque<Action> actions_;
    bool busy_ = false;
    std::string raw_;
    size_t cut_ = 0;  // raw_ bytes already cut into frames
    std::vector<std::string> frames_;
    std::map<uint16_t, ReplyRule> rules_;
    int accepted_ = 0;
    bool clientClosed_ = false;
    bool readsHeld_ = false;
};
