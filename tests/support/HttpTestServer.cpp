/*
 * Serves one request per connection. The acceptor thread starts a worker for each client; the
 * worker gathers the request head, records it, copies the matching route under mutex_ and sends
 * the response from that copy without the lock. Routes, counters, requests, threads and client
 * descriptors are shared under mutex_, while stop_ and open_ are atomic. Waits on a socket are cut
 * into short polls so that workers notice stop_.
 */
#include "support/HttpTestServer.h"

#include "support/LoopbackListen.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
// Reading stops at this size; a head still without its blank line by then is dropped unanswered.
constexpr size_t kMaxHead = 16384;

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "bytes=N-" gives N; anything else -1.
int64_t rangeStart(const std::string& range) {
    if (range.rfind("bytes=", 0) != 0) return -1;
    int64_t n = 0;
    size_t i = 6;
    // A digit must follow at once, so the suffix form "bytes=-500" gives -1.
    if (i >= range.size() || !std::isdigit(static_cast<unsigned char>(range[i]))) return -1;
    for (; i < range.size() && std::isdigit(static_cast<unsigned char>(range[i])); ++i) n = n * 10 + (range[i] - '0');
    // Only a single closing dash is accepted: "bytes=100-" gives 100, but "bytes=100-199" gives -1
    // and the range is ignored.
    return i + 1 == range.size() && range[i] == '-' ? n : -1;
}
} // namespace

// Keys are stored in lower case and matched exactly, so ask for "range", not "Range". A missing
// header looks the same as an empty one.
std::string HttpTestServer::Request::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

HttpTestServer::HttpTestServer() : HttpTestServer(0) {}

HttpTestServer::HttpTestServer(int port) {
    port_ = port;
    listenFd_ = support::listenOnLoopback(16, &port_);
    if (listenFd_ < 0) {
        std::fprintf(stderr, "HttpTestServer: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        // No thread has been started here, which is why the destructor returns early on a negative
        // descriptor.
        return;
    }
    acceptor_ = std::thread(&HttpTestServer::acceptLoop, this);
}

HttpTestServer::~HttpTestServer() {
    if (listenFd_ < 0) return;
    stop_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    // Once the acceptor has ended no worker can be added, so the list taken below is complete.
    acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Shut down but not closed: this wakes a blocked worker, which still closes its own
        // descriptor.
        for (int fd : clientFds_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    // Joined outside the lock, because a finishing worker needs mutex_ to remove its descriptor
    // and would otherwise deadlock.
    for (auto& t : workers) t.join();
    ::close(listenFd_);
}

std::string HttpTestServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpTestServer::serve(const std::string& path, Route route) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(route);
    // Serving a path again restarts its count, so faultyRequests applies afresh; a response under
    // way keeps its old route.
    served_[path] = 0;
}

std::vector<HttpTestServer::Request> HttpTestServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// n is the total since the server started, not a number of new requests.
bool HttpTestServer::waitForRequests(size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
}

void HttpTestServer::acceptLoop() {
    support::acceptUntilStopped(listenFd_, stop_, [this](int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return false;
        // Listed before the worker exists, so the destructor can reach the socket; a finished
        // thread stays in workers_ until it is joined there.
        clientFds_.push_back(fd);
        ++open_;
        workers_.emplace_back(&HttpTestServer::serveConnection, this, fd);
        return true;
    });
}

bool HttpTestServer::sendAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        if (stop_) return false;
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed
        // connection an error return; without it SIGPIPE could end the test process.
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Incoming bytes are read and dropped; end of stream or an error counts as the client closing.
bool HttpTestServer::holdUntilClosed(int fd) {
    char buf[256];
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, 50);
        if (r > 0) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return true;
        }
    }
    return false;
}

void HttpTestServer::serveConnection(int fd) {
    std::string head;
    char buf[4096];
    // The head can arrive in pieces, so the blank line is looked for in everything gathered so
    // far.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead && !stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
    }
    Request req;
    size_t lineEnd = head.find("\r\n");
    // A head cut short by a close, the size limit or a stop is neither recorded nor answered.
    bool whole = head.find("\r\n\r\n") != std::string::npos;
    if (whole) {
        std::string first = head.substr(0, lineEnd);
        // "GET /a HTTP/1.1" has spaces at 3 and 6, giving the path "/a". A query string stays part
        // of the path and so of the route lookup.
        size_t s1 = first.find(' '), s2 = first.find(' ', s1 + 1);
        if (s1 != std::string::npos && s2 != std::string::npos) {
            req.method = first.substr(0, s1);
            req.path = first.substr(s1 + 1, s2 - s1 - 1);
        }
        size_t pos = lineEnd + 2;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            if (e == std::string::npos || e == pos) break;
            std::string line = head.substr(pos, e - pos);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                // For a value of blanks only the search gives npos, and erase then clears it all.
                value.erase(0, value.find_first_not_of(' '));
                req.headers[lower(line.substr(0, colon))] = value;
            }
            pos = e + 2;
        }
    }

    Route route;
    bool found = false;
    bool faulty = false;
    if (whole) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the route lookup, so requests that end in a 404 count too.
        requests_.push_back(req);
        auto it = routes_.find(req.path);
        if (it != routes_.end()) {
            route = it->second;
            found = true;
            int nth = served_[req.path]++;
            // With faultyRequests 1 the first request (nth 0) is faulty and the second is not.
            faulty = route.faultyRequests < 0 || nth < route.faultyRequests;
        }
        // Waiters wake when the request is recorded, possibly before its response is sent.
        changed_.notify_all();
    }

    if (whole) {
        int status = found ? route.status : 404;
        const std::string notFound = "not found";
        const std::string& body = found ? route.body : notFound;
        int64_t total = static_cast<int64_t>(body.size());
        int64_t from = 0;
        int64_t start = rangeStart(req.header("range"));
        std::string extra;
        // For a 10-byte body, "bytes=4-" gives a 206 with "4-9/10" and 6 bytes, while "bytes=10-"
        // gives a 416 with an empty body. Routes with another status ignore the range.
        if (found && status == 200 && route.honourRange && start >= 0) {
            if (start >= total) {
                status = 416;
                from = total;
                extra += "Content-Range: bytes */" + std::to_string(total) + "\r\n";
            } else {
                status = 206;
                from = start;
                extra += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(total - 1) + "/" +
                         std::to_string(total) + "\r\n";
            }
        }
        // What is sent, without a copy of the body: offset and length within it.
        const size_t restAt = static_cast<size_t>(std::min(from, total));
        const size_t restSize = body.size() - restAt;
        std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
        out += "Connection: close\r\n" + extra;
        if (found && !route.location.empty()) out += "Location: " + route.location + "\r\n";
        bool endless = found && route.endless;
        if (!endless && (!found || route.sendContentLength)) {
            // Changes the header only: a 10-byte body may announce 20, and 10 bytes are still
            // sent.
            int64_t declared = found && route.declaredLength >= 0 ? route.declaredLength : static_cast<int64_t>(restSize);
            out += "Content-Length: " + std::to_string(declared) + "\r\n";
        }
        out += "\r\n";
        bool ok = sendAll(fd, out.data(), out.size());

        // Both limits count the body bytes of this response, so after a range request they start
        // from 0 again.
        int64_t cut = faulty ? route.cutAfter : -1;
        int64_t stall = faulty ? route.stallAfter : -1;
        // One slice per 50 ms pause: 1000 bytes per second gives slices of 50. Rates under 20
        // still send 1 byte a slice.
        int chunk = route.bytesPerSecond > 0 ? std::max(1, route.bytesPerSecond / 20) : 65536;
        int64_t sent = 0;
        std::string filler(65536, 'x');
        while (ok && !stop_) {
            if (!endless && sent >= static_cast<int64_t>(restSize)) break;
            int64_t limit = endless ? static_cast<int64_t>(filler.size()) : static_cast<int64_t>(restSize) - sent;
            int64_t n = std::min<int64_t>(chunk, limit);
            if (cut >= 0) n = std::min(n, cut - sent);
            if (stall >= 0) n = std::min(n, stall - sent);
            // Reaching a limit leaves n at 0: with cutAfter 4 a 10-byte body stops after 4 bytes.
            if (n <= 0) break;
            const char* p = endless ? filler.data() : body.data() + restAt + sent;
            ok = sendAll(fd, p, static_cast<size_t>(n));
            sent += n;
            if (route.bytesPerSecond > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // A body that ends before stallAfter is not held and closes normally.
        if (ok && stall >= 0 && sent >= stall) holdUntilClosed(fd);
    }
    ::shutdown(fd, SHUT_WR);
    {
        // Removal and close share the lock, so the destructor cannot shut down a descriptor number
        // the system has already reused.
        std::lock_guard<std::mutex> lock(mutex_);
        clientFds_.erase(std::remove(clientFds_.begin(), clientFds_.end(), fd), clientFds_.end());
        ::close(fd);
    }
    // Comes last, so openConnections counts a client until its socket is closed.
    --open_;
}
