/*
 * Runs one TCP connection on two threads and hands what it receives to the main thread through a
 * queue. The receive thread looks up the host, connects, reads, and cuts the bytes into frames;
 * the send thread writes what send has queued. update takes one queued item per call and passes it
 * to the dispatcher, the delegate or the loss notice. Either thread may find the connection
 * broken, but it only shuts the socket down; freeRes stops and joins both threads before the
 * descriptor is closed. g_connect makes a new object for each attempt.
 */
#include "Net/NetManager.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "Net/NetNotice.h"
#include "Net/velmora_msgParse.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Scheduler.h"
#include "eng/Thread.h"

NetManager* NetManager::_gNetManager = nullptr;

namespace {
std::atomic<NetManager::Resolver> g_resolver{nullptr};
std::atomic<NetManager::Poller> g_poller{nullptr};
std::atomic<NetManager::Dispatcher> g_dispatcher{nullptr};
std::atomic<int> g_connectTimeoutMs{0};

// The connection's socket first, then the descriptor that a stop request wakes.
int pollFds(pollfd* p, nfds_t n, int timeoutMs) {
    NetManager::Poller f = g_poller.load();
    return f ? f(p, n, timeoutMs) : ::poll(p, n, timeoutMs);
}
int pollOne(pollfd& p, int timeoutMs) { return pollFds(&p, 1, timeoutMs); }

// A lookup runs on a detached thread so that stopping the connection never waits for
// a slow name server; whichever side finishes last frees this.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::vector<NetAddress> result;
};

// The lookup threads still running, whether their attempt still waits for them or not.
struct LookupSlots {
    std::mutex mutex;
    std::condition_variable freed;
    int running = 0;
};
LookupSlots& lookupSlots() {
    static auto* slots = new LookupSlots();  // outlives abandoned lookups at exit
    return *slots;
}

void installResetHook() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // A fresh engine has no connection: tests and restarts never inherit threads.
    eng::Director::addResetHook([] { NetManager::g_close(); });
}
} // namespace

// ---------------------------------------------------------------- main-thread interface

void NetManager::g_connect(const char* host, int port) {
    ENG_MAIN_THREAD_ONLY();
    eng::log("call NetManager::connect %s:%d", host ? host : "", port);
    installResetHook();
    g_close();
    // The new object starts with no delegate, so g_setDelegate has to follow g_connect. Set right
    // after it, the delegate still hears NETSTATE_CONNECTING, because states wait in uiQueue until
    // update runs.
    _gNetManager = new NetManager();
    _gNetManager->connect(host, port);
}

void NetManager::g_close() {
    ENG_MAIN_THREAD_ONLY();
    // The pointer is null from here on, so a g_send during the teardown does nothing and a second
    // g_close returns at once.
    NetManager* m = std::exchange(_gNetManager, nullptr);
    if (!m) return;
    m->freeRes();
    m->release();
}

void NetManager::g_send(const char* frame, int len) {
    if (_gNetManager) _gNetManager->send(frame, len);
}

void NetManager::g_setDelegate(Delegate& d) {
    if (_gNetManager) _gNetManager->setDelegate(&d);
}

void NetManager::g_delDelegate() {
    if (_gNetManager) _gNetManager->delDelegate();
}

void NetManager::g_delDelegate(const Delegate& d) {
    if (_gNetManager && _gNetManager->delegate == &d) _gNetManager->delDelegate();
}

void NetManager::setResolver(Resolver r) { g_resolver.store(r); }
void NetManager::setPoller(Poller p) { g_poller.store(p); }
void NetManager::setDispatcher(Dispatcher d) { g_dispatcher.store(d); }
void NetManager::setConnectTimeout(int ms) { g_connectTimeoutMs.store(ms); }

int NetManager::pendingLookups() {
    LookupSlots& slots = lookupSlots();
    std::lock_guard<std::mutex> lock(slots.mutex);
    return slots.running;
}

std::vector<NetAddress> NetManager::systemResolve(const char* host, unsigned port) {
    std::vector<NetAddress> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // No service is passed, so the returned addresses carry no port; it is written into each copy
    // below, in network byte order. On failure the empty list makes openConnection report
    // NETSTATE_HOST_NOT_FOUND.
    if (getaddrinfo(host, nullptr, &hints, &list) != 0) return out;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        NetAddress a;
        if (ai->ai_family == AF_INET && ai->ai_addrlen <= sizeof a.addr) {
            std::memcpy(&a.addr, ai->ai_addr, ai->ai_addrlen);
            reinterpret_cast<sockaddr_in*>(&a.addr)->sin_port = htons(static_cast<uint16_t>(port));
        } else if (ai->ai_family == AF_INET6 && ai->ai_addrlen <= sizeof a.addr) {
            std::memcpy(&a.addr, ai->ai_addr, ai->ai_addrlen);
            reinterpret_cast<sockaddr_in6*>(&a.addr)->sin6_port = htons(static_cast<uint16_t>(port));
        } else {
            continue;
        }
        a.len = ai->ai_addrlen;
        out.push_back(a);
    }
    freeaddrinfo(list);
    return out;
}

// ---------------------------------------------------------------- object

NetManager::NetManager()
    : recvBuf(static_cast<char*>(VELMORA_MALLOC(FrameAssembler::kCapacity))), assembler(recvBuf) {
    VELMORA_ADD_CLASS_ADDR(this);
    eng::Director::getInstance()->getScheduler()->scheduleUpdate(
        this, 0, [this](float dt) { update(dt); }, false);
}

NetManager::~NetManager() {
    // Both threads must be gone before recvBuf is freed, since the receive thread writes into it
    // through assembler. After an earlier g_close this call finds started false and has no threads
    // left to stop.
    freeRes();
    VELMORA_FREE(recvBuf);
    VELMORA_REMOVE_CLASS_ADDR(this);
}

void NetManager::connect(const char* h, int p) {
    if (started) return;  // one attempt per object
    if (!recvBuf) {
        eng::log("no memory for the receive buffer");
        sendNetStateToMainThread(NETSTATE_SOCKET_FAILED);
        return;
    }
    std::snprintf(host, sizeof host, "%s", h ? h : "");
    port = static_cast<unsigned>(p);
    createThread();
}

void NetManager::send(const char* frame, int len) {
    if (!frame || len < 1) return;
    // The bytes are copied, so the caller may reuse its buffer at once. The connection state is
    // not checked: a frame sent while still connecting stays in sendQueue until sendEx sees
    // NETSTATE_CONNECTED.
    auto m = std::make_unique<NetMessage>();
    m->data = new char[static_cast<size_t>(len)];
    std::memcpy(m->data, frame, static_cast<size_t>(len));
    m->len = len;
    sendMessageToSubThread(std::move(m));
}

void NetManager::createThread() {
    started = true;
    wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // without it a stop waits for a poll round
    // Posted before the threads start, so NETSTATE_CONNECTING comes ahead of any outcome the
    // receive thread queues. wakeFd must be set by now as well, since that thread reads it without
    // a lock.
    sendNetStateToMainThread(NETSTATE_CONNECTING);
    recvThread = std::thread(&NetManager::connectEx, this, this);
    sendThread = std::thread(&NetManager::sendEx, this, this);
}

// ---------------------------------------------------------------- queues

void NetManager::sendNetStateToMainThread(NETSTATE s) {
    // The threads see the new state at once through the atomic, while the delegate gets it later
    // from the queue. The message carries its own copy, so a quick CONNECTING then CONNECTED is
    // still reported as two steps.
    state.store(s);
    auto m = std::make_unique<NetMessage>();
    m->type = NetMessage::kStateChanged;
    m->state = s;
    sendMessageToUIThread(std::move(m));
}

void NetManager::sendMessageToUIThread(std::unique_ptr<NetMessage> m) {
    std::lock_guard<std::mutex> lock(uiMutex);
    uiQueue.push_back(std::move(m));
}

// Receive thread. Nothing of this connection reaches the game after its loss was posted,
// and a main thread that has fallen too far behind ends the connection.
void NetManager::queueFrame(const char* frame, int len) {
    std::lock_guard<std::mutex> lock(uiMutex);
    if (lossPosted || queueOverflow) return;
    // State changes and the loss notice are not counted, so they still get through a full queue.
    // With 16384 frames waiting, the next makes 16385 and sets queueOverflow; the byte limit is 8u
    // << 20 = 8388608. Once the flag is set, later frames are dropped too, even if update has made
    // room, so the game gets no frame from beyond the gap.
    if (uiFrames + 1 > kUiQueueMaxFrames || uiBytes + static_cast<size_t>(len) > kUiQueueMaxBytes) {
        queueOverflow = true;
        return;
    }
    auto m = std::make_unique<NetMessage>();
    m->data = new char[static_cast<size_t>(len)];
    std::memcpy(m->data, frame, static_cast<size_t>(len));
    m->len = len;
    uiQueue.push_back(std::move(m));
    ++uiFrames;
    uiBytes += static_cast<size_t>(len);
}

void NetManager::sendMessageToSubThread(std::unique_ptr<NetMessage> m) {
    std::lock_guard<std::mutex> lock(sendMutex);
    sendQueue.push_back(std::move(m));
}

void NetManager::update(float) {
    std::unique_ptr<NetMessage> m;
    {
        std::lock_guard<std::mutex> lock(uiMutex);
        if (uiQueue.empty()) return;
        m = std::move(uiQueue.front());
        uiQueue.pop_front();
        if (m->type == NetMessage::kFrame) {
            --uiFrames;
            uiBytes -= static_cast<size_t>(m->len);
        }
    }
    // The handler may close this connection or open a new one; only the item is
    // touched afterwards.
    onUIThreadReceiveMessage(m.get());
}

void NetManager::onUIThreadReceiveMessage(NetMessage* m) {
    switch (m->type) {
    case NetMessage::kFrame: {
        // A frame needs two bytes for its code; a shorter one is dropped. A 2-byte frame is
        // dispatched with an empty body, and one of 12 bytes gives a body of 10.
        if (m->len <= 1) return;
        auto code = static_cast<unsigned short>(getInteger(m->data, 2));
        eng::log("recv msgcode:%d", code);
        Dispatcher d = g_dispatcher.load();
        (d ? d : &velmora_msgParse)(code, m->data + 2, m->len - 2);
        break;
    }
    case NetMessage::kStateChanged:
        if (delegate) delegate->onStateChange(static_cast<NETSTATE>(m->state));
        break;
    case NetMessage::kConnectionLost:
        NetNotice::showConnectionLost();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- stopping

void NetManager::requestStop(std::atomic<bool>& stop) {
    {
        // Setting the flag under stopMutex closes the gap in sleepUnlessStopped between testing
        // the flag and going to sleep; otherwise the notify could fall in between and the sleeper
        // would wait out its full time.
        std::lock_guard<std::mutex> lock(stopMutex);
        stop.store(true);
    }
    stopCv.notify_all();
    if (wakeFd >= 0) {
        // Nothing reads this eventfd, so once written it stays readable and ends later polls
        // immediately too. The loops that poll it must therefore test recvStop every round, or
        // they would spin.
        uint64_t one = 1;
        (void)!::write(wakeFd, &one, sizeof one);
    }
}

bool NetManager::sleepUnlessStopped(const std::atomic<bool>& stop, int ms) {
    std::unique_lock<std::mutex> lock(stopMutex);
    return !stopCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop.load(); });
}

void NetManager::freeRes() {
    eng::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
    // A second call skips this block. The socket and wakeFd are closed only after both joins:
    // until it exits, the send thread can still shut down the socket and write to wakeFd through
    // connectionBroken.
    if (started) {
        eng::log("wait to recycle thread _subThreadInstance");
        requestStop(recvStop);
        if (recvThread.joinable()) recvThread.join();
        eng::log("wait to recycle thread _sendThreadInstance");
        requestStop(sendStop);
        if (sendThread.joinable()) sendThread.join();
        eng::log("recycle done");
        closeEx();
        if (wakeFd >= 0) ::close(wakeFd);
        wakeFd = -1;
        started = false;
    }
    Queue dropUi, dropSend;
    {
        std::lock_guard<std::mutex> lock(uiMutex);
        dropUi.swap(uiQueue);
        uiFrames = uiBytes = 0;
    }
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        dropSend.swap(sendQueue);
    }
}

// Only here, after both threads have joined, is the descriptor given back: a thread
// can never write to a number the system has handed out again.
void NetManager::closeEx() {
    int fd = sock.exchange(-1);
    if (fd >= 0) {
        connectedOnce.store(false);
        ::close(fd);
    }
    // Stored without a message: the delegate is not told of a close made from this side.
    state.store(NETSTATE_CLOSED);
}

// A loss found by either thread: reported once, as the closed state and then (after a
// successful connect) the connection-lost box. The socket is shut down, not closed.
void NetManager::connectionBroken(const char* why) {
    if (lossReported.exchange(true)) return;
    eng::log("connection lost: %s", why);
    int fd = sock.load();
    // The descriptor stays open, so the other thread can go on using its number; reads there now
    // report the end of the stream and writes fail, which is how a blocked peer thread learns of
    // the loss.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> lock(uiMutex);
        // Set in the same locked step that queues the closed state, so a frame is either ahead of
        // that message or refused by queueFrame.
        lossPosted = true;
        state.store(NETSTATE_CLOSED);
        auto m = std::make_unique<NetMessage>();
        m->type = NetMessage::kStateChanged;
        m->state = NETSTATE_CLOSED;
        uiQueue.push_back(std::move(m));
    }
    reconnect();
    requestStop(recvStop);
}

// No new connection is attempted: the main thread is told of the loss.
void NetManager::reconnect() {
    if (!connectedOnce.load()) return;
    auto m = std::make_unique<NetMessage>();
    m->type = NetMessage::kConnectionLost;
    sendMessageToUIThread(std::move(m));
}

// ---------------------------------------------------------------- receive thread

void NetManager::connectEx(void*) {
    if (openConnection()) pollLoop();
    eng::log("subThreadInstanceExit");
}

bool NetManager::resolve(std::vector<NetAddress>& out) {
    Resolver r = g_resolver.load();
    if (!r) r = &NetManager::systemResolve;
    LookupSlots& slots = lookupSlots();
    {
        std::unique_lock<std::mutex> lock(slots.mutex);
        if (slots.running >= kMaxPendingLookups)
            eng::log("%d name lookups still running, waiting for one to finish", slots.running);
        // Waits in 10 ms rounds because requestStop does not signal freed; the flag is read again
        // each round, so a stop is noticed even if no lookup ends. The wait on job->done below
        // works the same way.
        while (slots.running >= kMaxPendingLookups) {
            if (recvStop.load()) return false;
            slots.freed.wait_for(lock, std::chrono::milliseconds(10));
        }
        ++slots.running;
    }
    auto job = std::make_shared<Lookup>();
    // The thread may outlive this call and the NetManager itself, so it captures copies of the
    // name and port and a share of job, but not this. The slots object is never destroyed, which
    // keeps the reference to it valid.
    std::thread([job, r, name = std::string(host), p = port, &slots] {
        std::vector<NetAddress> found = r(name.c_str(), p);
        {
            std::lock_guard<std::mutex> lock(job->mutex);
            job->result = std::move(found);
            job->finished = true;
            job->done.notify_all();
        }
        std::lock_guard<std::mutex> lock(slots.mutex);
        --slots.running;
        slots.freed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(job->mutex);
    while (!job->finished) {
        if (recvStop.load()) return false;
        job->done.wait_for(lock, std::chrono::milliseconds(10));
    }
    out = std::move(job->result);
    return true;
}

bool NetManager::waitConnected(int fd) {
    const int timeoutMs = g_connectTimeoutMs.load() > 0 ? g_connectTimeoutMs.load() : kConnectTimeoutMs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (recvStop.load()) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            eng::log("connect timed out after %d ms", timeoutMs);
            return false;
        }
        pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        int r = pollFds(p, wakeFd >= 0 ? 2 : 1, kPollIntervalMs);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        // wakeFd alone can end the poll with r above 0; the socket then has nothing to tell, and
        // the next round reads recvStop.
        if (r == 0 || !p[0].revents) continue;
        int err = 0;
        socklen_t len = sizeof err;
        // After a non-blocking connect the socket turns writable on failure as well as on success,
        // so SO_ERROR decides: 0 means connected, anything else, such as ECONNREFUSED, sends
        // openConnection on to the next address.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
        return err == 0;
    }
}

bool NetManager::openConnection() {
    std::vector<NetAddress> addrs;
    if (!resolve(addrs)) return false;  // stopped during the lookup
    if (addrs.empty()) {
        eng::log("host is null");
        sendNetStateToMainThread(NETSTATE_HOST_NOT_FOUND);
        return false;
    }
    bool anySocket = false;
    for (const NetAddress& a : addrs) {
        int fd = ::socket(a.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        anySocket = true;
        eng::log("socketHandle:%d", fd);
        bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.len) == 0 ||
                  (errno == EINPROGRESS && waitConnected(fd));
        if (ok && !recvStop.load()) {
            // These come before the state change because sendEx begins to write once it sees
            // NETSTATE_CONNECTED: by then the descriptor must be in sock, and connectedOnce must
            // be true for a loss to bring up the notice.
            sock.store(fd);
            connectedOnce.store(true);
            assembler.reset();
            sendNetStateToMainThread(NETSTATE_CONNECTED);
            return true;
        }
        // This descriptor was never shared with the send thread.
        ::close(fd);
        if (recvStop.load()) return false;
    }
    if (!anySocket) {
        eng::log("socketHandle is < 0");
        sendNetStateToMainThread(NETSTATE_SOCKET_FAILED);
    } else {
        eng::log("failed to connect!");
        sendNetStateToMainThread(NETSTATE_CONNECT_FAILED);
    }
    return false;
}

void NetManager::pollLoop() {
    const FrameAssembler::Sink deliver = [this](const char* frame, int len) { queueFrame(frame, len); };
    const int fd = sock.load();
    while (!recvStop.load()) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int r = pollFds(p, wakeFd >= 0 ? 2 : 1, kPollIntervalMs);
        if (r < 0 && errno != EINTR) {
            eng::log("poll return -1, errcode:%d", errno);
            connectionBroken("poll failed");
            break;
        }
        // revents is tested as a whole, so POLLHUP and POLLERR also lead to recv, whose 0 or error
        // then takes the loss path.
        if (r <= 0 || !p[0].revents) continue;
        eng::log("::recv");
        ssize_t n = ::recv(fd, recvChunk, sizeof recvChunk, 0);
        eng::log("recv len:%d", static_cast<int>(n));
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) {
            eng::log("socket closed, errcode:%d", static_cast<int>(n));
            connectionBroken("closed by peer");
            break;
        }
        eng::log("NetManager:recv msg, len:%d; rest datalen:%d", static_cast<int>(n),
                 assembler.buffered() + static_cast<int>(n));
        if (assembler.feed(recvChunk, static_cast<int>(n), deliver) == FrameAssembler::Result::BadLength) {
            connectionBroken("protocol error");
            break;
        }
        if (queueOverflow) {
            std::string why = "receive queue full (" + std::to_string(kUiQueueMaxFrames) + " frames or " +
                              std::to_string(kUiQueueMaxBytes) + " bytes waiting)";
            connectionBroken(why.c_str());
            break;
        }
    }
}

// ---------------------------------------------------------------- send thread

NetManager::Write NetManager::writeWhole(const char* data, int len) {
    const int fd = sock.load();
    int off = 0;
    while (off < len) {
        // send may take only a part: if it accepts 600 of 1000 bytes, off becomes 600 and the next
        // call offers 400. MSG_NOSIGNAL turns a write to a closed connection into an error instead
        // of a SIGPIPE.
        ssize_t w = ::send(fd, data + off, static_cast<size_t>(len - off), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            off += static_cast<int>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (pollOne(p, kSendIntervalMs) < 0 && errno != EINTR) {
                eng::log("poll return -1, errcode:%d", errno);
                return Write::Failed;
            }
            // Half a frame may be on the wire at this point, but nothing follows it: sendStop ends
            // the send loop, and a state that has left NETSTATE_CONNECTED does not return to it on
            // this object.
            if (sendStop.load() || state.load() != NETSTATE_CONNECTED) return Write::Stopped;
            continue;
        }
        eng::log("send failed, errcode:%d", errno);
        return Write::Failed;
    }
    return Write::Done;
}

void NetManager::sendEx(void*) {
    while (!sendStop.load()) {
        if (!sleepUnlessStopped(sendStop, kSendIntervalMs)) break;
        // Until the connection is up, and again after a loss, the thread only idles here in 50 ms
        // steps; queued frames stay where they are.
        if (sock.load() < 0 || state.load() != NETSTATE_CONNECTED) continue;
        Queue batch;
        bool pollFailed = false;
        {
            std::lock_guard<std::mutex> lock(sendMutex);
            if (sendQueue.empty()) continue;
            pollfd p{sock.load(), POLLOUT, 0};
            // The timeout is zero because sendMutex is held and g_send on the main thread needs
            // the same lock. If the socket is not writable, the queue is left untouched for the
            // next round.
            int r = pollOne(p, 0);
            if (r < 0 && errno != EINTR) {
                eng::log("poll return -1, errcode:%d", errno);
                pollFailed = true;
            } else if (r <= 0) {
                eng::log("注:data is waiting to send!");
                continue;
            } else {
                batch.swap(sendQueue);
            }
        }
        if (pollFailed) {
            connectionBroken("poll failed");
            continue;
        }
        // Written outside the lock, so that g_send never waits for the network.
        for (auto& m : batch) {
            if (sendStop.load()) break;
            if (m->type != NetMessage::kFrame || !m->data || m->len <= 0 || state.load() != NETSTATE_CONNECTED) {
                eng::log("socket not connected!");
                continue;
            }
            Write w = writeWhole(m->data, m->len);
            if (w == Write::Failed) connectionBroken("write failed");
            // A later frame must not follow an incomplete one, so the rest of the batch is given
            // up and freed with it.
            if (w != Write::Done) break;
        }
    }
    eng::log("sendThreadInstanceExit");
}
