#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests and the local test server. It
// listens on a free port (or a chosen one) and answers GET requests by path: each path
// has its own behaviour (status, body, a missing or lying Content-Length, Range honoured
// or ignored, a cut or a stall after some bytes, throttling, a redirect), and every
// request is recorded. One thread accepts, one thread serves each connection;
// destruction stops and joins them all, stalled ones included.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HttpTestServer {
public:
    struct Route {
        int status = 200;
        std::string body;
        bool sendContentLength = true;
        int64_t declaredLength = -1;  // a Content-Length other than the body's; -1 the true one
        bool honourRange = true;      // "Range: bytes=N-" gets a 206 from N
        int64_t cutAfter = -1;        // close the connection after this many body bytes
        int64_t stallAfter = -1;      // stop sending (and hold the connection) after this many
        int faultyRequests = -1;      // the cut or stall hits only this many requests; -1 all
        int bytesPerSecond = 0;       // throttle the body; 0 sends at once
        bool endless = false;         // no length, and bytes for as long as the client reads
        std::string location;         // sent as Location (for a 3xx status)
    };
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string header(const std::string& lowerName) const;
    };

    HttpTestServer();
    // 0: a free port. When the port cannot be had, listening() is false.
    explicit HttpTestServer(int port);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool listening() const { return listenFd_ >= 0; }
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // Paths without a route answer 404.
    void serve(const std::string& path, Route route);

    std::vector<Request> requests() const;
    bool waitForRequests(size_t n, int timeoutMs = 5000) const;
    // Connections being served now.
    int openConnections() const { return open_.load(); }

private:
    void acceptLoop();
    void serveConnection(int fd);
    bool sendAll(int fd, const char* p, size_t n);
    bool holdUntilClosed(int fd);  // false when the server stops first

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> served_;  // requests per path so far
    std::vector<Request> requests_;
    std::vector<std::thread> workers_;
    std::vector<int> clientFds_;
};
