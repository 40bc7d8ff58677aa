#pragma once
// HTTPS in front of a plain test server on loopback: a port of its own where each
// connection is a TLS session with a self-signed certificate, its request passed on to the
// plain server and the answer passed back. Everything the plain server can do (statuses,
// cuts, stalls, ranges) thus happens over HTTPS too. The certificate is made when the
// front is, for the names given, and written as PEM for a client to trust.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

class TlsTestFront {
public:
    // names: the certificate's subject alternative names, as "IP:127.0.0.1" or
    // "DNS:localhost". pemDir: where the certificate is written.
    TlsTestFront(int backendPort, const std::string& names, const std::string& pemDir);
    ~TlsTestFront();
    TlsTestFront(const TlsTestFront&) = delete;
    TlsTestFront& operator=(const TlsTestFront&) = delete;

    bool listening() const { return listenFd_ >= 0 && ctx_ != nullptr; }
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // The certificate (its own authority), PEM.
    const std::string& certificateFile() const { return certFile_; }
    // Sessions whose handshake completed.
    int handshakes() const { return handshakes_.load(); }

private:
    void acceptLoop();
    void serve(int fd);

    int backendPort_;
    int listenFd_ = -1;
    int port_ = 0;
    SSL_CTX* ctx_ = nullptr;
    std::string certFile_;
    std::atomic<bool> stop_{false};
    std::atomic<int> handshakes_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<int> fds_;
};
