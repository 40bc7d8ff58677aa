/*
 * Runs a TCP endpoint on its own thread, steered by tests through a queue. Public calls change
 * shared state under mutex_ and then write to an eventfd, which wakes the poll in run(). That loop
 * carries out due actions, accepts clients and reads; received bytes go to onBytes, which cuts
 * them into frames and queues the rules' replies behind the actions already waiting. Progress is
 * announced through changed_, on which the waitFor family sleeps. The client descriptor belongs to
 * the peer thread and is used without the lock.
 */
#include "support/LoopbackPeer.h"

#include "support/LoopbackListen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
using Clock = std::chrono::steady_clock;

void die(const char* what) {
    std::perror(what);
    std::abort();
}
} // namespace

LoopbackPeer::LoopbackPeer() {
    listenFd_ = support::listenOnLoopback(8, &port_);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listenFd_ < 0 || wakeFd_ < 0) die("LoopbackPeer");
    // Started last, because run() uses both descriptors from its first pass.
    thread_ = std::thread(&LoopbackPeer::run, this);
}

LoopbackPeer::LoopbackPeer(int port) {
    port_ = port;
    listenFd_ = support::listenOnLoopback(8, &port_);
    // Leaves with no eventfd and no thread; the destructor recognises this case by the negative
    // listenFd_ and joins nothing.
    if (listenFd_ < 0) {
        std::fprintf(stderr, "LoopbackPeer: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return;
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) die("LoopbackPeer");
    thread_ = std::thread(&LoopbackPeer::run, this);
}

LoopbackPeer::~LoopbackPeer() {
    if (listenFd_ < 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // Cuts short a poll that may be waiting out a long action delay. After the join no other
    // thread uses clientFd_, so it can be closed here.
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    thread_.join();
    if (clientFd_ >= 0) ::close(clientFd_);
    ::close(listenFd_);
    ::close(wakeFd_);
}

int LoopbackPeer::refusedPort() {
    // Bound but never listening: the port stays ours and connecting is refused.
    static int port = 0;
    // Opened once per process and kept open. port must be declared first, since this initialiser
    // writes the bound port into it.
    static int fd = support::listenOnLoopback(-1, &port);
    if (fd < 0) die("refusedPort");
    return port;
}

namespace {
// Starts a non-blocking connect and reports whether it completed within waitMs.
bool connectsWithin(int fd, int port, int waitMs) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
    if (errno != EINPROGRESS) die("stalledPort connect");
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, waitMs) <= 0) return false;
    // A failed connect also makes the socket writable, so the pending socket error has to tell the
    // two outcomes apart.
    int err = 0;
    socklen_t len = sizeof err;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

int makeStalledPort() {
    int port = 0;
    int fd = support::listenOnLoopback(0, &port);
    if (fd < 0) die("stalledPort");
    // Connections complete (and stay, never accepted) until the queue is full; the first
    // attempt that hangs shows it is. Its socket is closed, the others stay for good.
    for (int i = 0; i < 16; ++i) {
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c < 0) die("stalledPort socket");
        if (!connectsWithin(c, port, 200)) {
            ::close(c);
            return port;
        }
    }
    die("stalledPort: the accept queue never filled");
    return 0;
}
} // namespace

int LoopbackPeer::stalledPort() {
    static int port = makeStalledPort();
    return port;
}

std::string LoopbackPeer::frame(uint16_t code, std::string_view body) {
    // The length counts the code and the body but not itself: body "ab" gives 4, and the whole
    // frame is 8 bytes.
    uint32_t n = static_cast<uint32_t>(body.size() + 2);
    std::string f;
    f += static_cast<char>(n >> 24);
    f += static_cast<char>(n >> 16);
    f += static_cast<char>(n >> 8);
    f += static_cast<char>(n);
    f += static_cast<char>(code >> 8);
    f += static_cast<char>(code);
    f.append(body);
    return f;
}

void LoopbackPeer::onFrame(uint16_t code, ReplyRule rule) {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_[code] = std::move(rule);
}

void LoopbackPeer::push(Action a) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        actions_.push_back(std::move(a));
    }
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

// Ten bytes with chunks {3, 4} queue sends of 3, 4 and 3 bytes. Five bytes with the same chunks
// queue 3 and 2, as substr stops at the end. Empty input queues nothing.
void LoopbackPeer::send(std::string bytes, std::vector<size_t> chunks, int delayMs) {
    size_t pos = 0;
    for (size_t c : chunks) {
        if (pos >= bytes.size()) break;
        push({Action::Send, bytes.substr(pos, c), delayMs});
        pos += c;
    }
    if (pos < bytes.size()) push({Action::Send, bytes.substr(pos), delayMs});
}

// Carries just a delay: run() waits it out at the head of the queue and then does nothing for this
// kind.
void LoopbackPeer::pause(int ms) { push({Action::Pause, {}, ms}); }
void LoopbackPeer::closeClient() { push({Action::Close, {}, 0}); }
void LoopbackPeer::resetClient() { push({Action::Reset, {}, 0}); }

void LoopbackPeer::holdReads(bool hold) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        readsHeld_ = hold;
    }
    // A poll already under way may still be watching the client; waking it makes the loop choose
    // its descriptors again.
    uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

// The predicate runs with mutex_ held, so it must read the fields directly; calling frames() or
// accepted() inside it would deadlock. On timeout the result is the predicate's last value.
template <class Pred>
bool LoopbackPeer::waitFor(int timeoutMs, Pred pred) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

bool LoopbackPeer::waitForClient(int timeoutMs) const {
    return waitFor(timeoutMs, [&] { return accepted_ > 0; });
}
bool LoopbackPeer::waitForFrames(size_t n, int timeoutMs) const {
    return waitFor(timeoutMs, [&] { return frames_.size() >= n; });
}
bool LoopbackPeer::waitForClientClose(int timeoutMs) const {
    return waitFor(timeoutMs, [&] { return clientClosed_; });
}
bool LoopbackPeer::waitIdle(int timeoutMs) const {
    // busy_ covers an action already taken off the queue but still being carried out. Without a
    // client, queued actions stay put and this times out.
    return waitFor(timeoutMs, [&] { return actions_.empty() && !busy_; });
}

std::vector<std::string> LoopbackPeer::frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}
std::string LoopbackPeer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return raw_;
}
int LoopbackPeer::accepted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

void LoopbackPeer::onBytes(const char* p, size_t n) {
    std::vector<std::pair<ReplyRule, std::string>> due;  // run without the lock: they queue sends
    {
        std::lock_guard<std::mutex> lock(mutex_);
        raw_.append(p, n);
        for (;;) {
            if (raw_.size() - cut_ < 4) break;
            const auto* u = reinterpret_cast<const unsigned char*>(raw_.data() + cut_);
            // Going through int32_t makes a length with its top bit set negative. Cutting then
            // stops at that point for good, while raw_ goes on recording.
            int64_t len =
                static_cast<int32_t>((uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3]);
            if (len < 0 || static_cast<int64_t>(raw_.size() - cut_) < len + 4) break;
            frames_.push_back(raw_.substr(cut_, static_cast<size_t>(len) + 4));
            cut_ += static_cast<size_t>(len) + 4;
            const std::string& f = frames_.back();
            // A length of 0 or 1 leaves no room for a code; such a frame is recorded but matches
            // no rule.
            if (f.size() >= 6) {
                uint16_t code = static_cast<uint16_t>((static_cast<unsigned char>(f[4]) << 8) | static_cast<unsigned char>(f[5]));
                auto rule = rules_.find(code);
                if (rule != rules_.end()) due.emplace_back(rule->second, f);
            }
        }
        changed_.notify_all();
    }
    // The frames are already announced, so waitForFrames may return before a reply is sent.
    for (auto& [rule, f] : due) {
        std::string reply = rule(f);
        if (!reply.empty()) send(std::move(reply));
    }
}

void LoopbackPeer::dropClient(bool reset) {
    if (clientFd_ < 0) return;
    if (reset) {
        // Lingering for zero seconds makes close send a reset instead of an orderly end.
        linger l{1, 0};
        ::setsockopt(clientFd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(clientFd_);
    clientFd_ = -1;
}

void LoopbackPeer::run() {
    Clock::time_point due{};  // when the head action may run
    bool headTimed = false;
    for (;;) {
        int timeoutMs = 100;
        bool readsHeld = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stop_) return;
            readsHeld = readsHeld_;
            if (!actions_.empty() && clientFd_ >= 0) {
                // The delay starts when the action is first seen at the head with a client
                // connected, not when it was queued. headTimed keeps later wake-ups from
                // restarting it.
                if (!headTimed) {
                    due = Clock::now() + std::chrono::milliseconds(actions_.front().delayMs);
                    headTimed = true;
                }
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
                if (left <= 0) {
                    Action a = std::move(actions_.front());
                    actions_.pop_front();
                    busy_ = true;
                    headTimed = false;
                    // The client socket is blocking, so a send can stall while the client does not
                    // read; tests must still be able to queue and query meanwhile.
                    lock.unlock();
                    if (a.kind == Action::Send) {
                        size_t off = 0;
                        while (off < a.bytes.size()) {
                            // MSG_NOSIGNAL turns a vanished client into an error return instead of
                            // a SIGPIPE that would end the test process.
                            ssize_t w = ::send(clientFd_, a.bytes.data() + off, a.bytes.size() - off, MSG_NOSIGNAL);
                            if (w <= 0 && errno == EINTR) continue;
                            if (w <= 0) break;
                            off += static_cast<size_t>(w);
                        }
                    } else if (a.kind == Action::Close || a.kind == Action::Reset) {
                        dropClient(a.kind == Action::Reset);
                    }
                    lock.lock();
                    busy_ = false;
                    changed_.notify_all();
                    continue;
                }
                timeoutMs = static_cast<int>(left);
            }
        }
        pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}, {clientFd_, POLLIN, 0}};
        int nfds = clientFd_ >= 0 && !readsHeld ? 3 : 2;
        if (::poll(fds, static_cast<nfds_t>(nfds), timeoutMs) < 0) continue;
        if (fds[0].revents) {
            // Resets the counter, so several wake-ups collapse into one and the next poll can
            // sleep again.
            uint64_t v;
            (void)!::read(wakeFd_, &v, sizeof v);
        }
        if (fds[1].revents & POLLIN) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                dropClient(false);
                clientFd_ = fd;
                std::lock_guard<std::mutex> lock(mutex_);
                ++accepted_;
                clientClosed_ = false;
                changed_.notify_all();
            }
        }
        if (nfds == 3 && clientFd_ >= 0 && fds[2].revents) {
            char buf[4096];
            ssize_t n = ::recv(clientFd_, buf, sizeof buf, 0);
            if (n > 0) {
                onBytes(buf, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                dropClient(false);
                std::lock_guard<std::mutex> lock(mutex_);
                clientClosed_ = true;
                changed_.notify_all();
            }
        }
    }
}
