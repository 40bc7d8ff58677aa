/*
 * Terminates TLS on a loopback port and relays each session to a plain server. The constructor
 * makes the certificate, writes it out, builds the TLS context and only then listens and starts
 * the accept thread. That thread gives each connection a worker, which reads one request head,
 * forwards it and copies the answer back. The mutex guards the lists of workers and client
 * descriptors, while the atomic stop flag ends the loops. The destructor relies on both to wake
 * and join every thread before it frees the context they use.
 */
#include "support/TlsTestFront.h"

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/LoopbackListen.h"

namespace {
// A P-256 key and a certificate for it, signed by itself, valid for a day from an hour ago.
bool makeCertificate(const std::string& names, EVP_PKEY*& key, X509*& cert) {
    // Both out-parameters belong to the caller even when this returns false, so a partly built
    // pair must still be freed.
    key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    cert = X509_new();
    if (!key || !cert) return false;
    // The field counts from zero, so 2 means X.509 version 3, the first that allows the extensions
    // added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("velmora test"), -1, -1,
                               0);
    // Issuer equals subject, and with CA:TRUE and keyCertSign below a client can load this one
    // certificate as its own trust anchor.
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair<int, std::string>{NID_subject_alt_name, names},
                                     {NID_basic_constraints, "critical,CA:TRUE"},
                                     {NID_key_usage, "critical,digitalSignature,keyCertSign"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value.c_str());
        if (!ext) return false;
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers every field and extension set above.
    return X509_sign(cert, key, EVP_sha256()) > 0;
}

// Returns a connected socket that the caller must close, or -1.
int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

TlsTestFront::TlsTestFront(int backendPort, const std::string& names, const std::string& pemDir)
    : backendPort_(backendPort) {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    bool made = makeCertificate(names, key, cert);
    certFile_ = pemDir + "/tls-test-front.pem";
    if (made) {
        FILE* f = std::fopen(certFile_.c_str(), "w");
        made = f && PEM_write_X509(f, cert) == 1;
        if (f) made = std::fclose(f) == 0 && made;
    }
    if (made && (ctx_ = SSL_CTX_new(TLS_server_method()))) {
        if (SSL_CTX_use_certificate(ctx_, cert) != 1 || SSL_CTX_use_PrivateKey(ctx_, key) != 1) {
            SSL_CTX_free(ctx_);
            ctx_ = nullptr;
        }
    }
    // The context holds its own references to the certificate and key, so these can go on success
    // and failure alike.
    X509_free(cert);
    EVP_PKEY_free(key);
    // Returning here leaves listenFd_ at -1, which tells the destructor that there is no thread to
    // join.
    if (!ctx_) {
        std::fprintf(stderr, "TlsTestFront: no certificate\n");
        return;
    }
    listenFd_ = support::listenOnLoopback(16, &port_);
    if (listenFd_ < 0) return;
    acceptor_ = std::thread(&TlsTestFront::acceptLoop, this);
}

TlsTestFront::~TlsTestFront() {
    stop_ = true;
    if (listenFd_ >= 0) {
        ::shutdown(listenFd_, SHUT_RDWR);
        // Joining the acceptor first means no worker or descriptor can be added after the lists
        // are handled below.
        acceptor_.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Shutting the sockets down wakes workers blocked in a TLS read or write; each worker
            // still closes its own descriptor.
            for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
            // The threads are moved out so that they are joined without the lock, which each
            // worker needs to remove its descriptor; joining under it would deadlock.
            workers.swap(workers_);
        }
        for (auto& t : workers) t.join();
        ::close(listenFd_);
    }
    SSL_CTX_free(ctx_);
}

std::string TlsTestFront::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TlsTestFront::acceptLoop() {
    support::acceptUntilStopped(listenFd_, stop_, [this](int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return false;
        // The descriptor is listed before its worker starts, under the same lock, so the worker's
        // removal at its end always finds it.
        fds_.push_back(fd);
        workers_.emplace_back(&TlsTestFront::serve, this, fd);
        return true;
    });
}

// One request per connection (the plain server closes after its answer): the request
// head is read through TLS and passed on, then everything the plain server sends comes
// back until it closes.
void TlsTestFront::serve(int fd) {
    // OpenSSL writes with plain write(): a client that hangs up (one refusing the
    // certificate does) must end this session, not the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SSL* ssl = SSL_new(ctx_);
    int backend = -1;
    if (ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
        ++handshakes_;
        std::string head;
        char buf[16384];
        // Stops at the blank line that ends the head, or once 65536 bytes have come without one;
        // in that case nothing is forwarded.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stop_) {
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        if (head.find("\r\n\r\n") != std::string::npos && (backend = connectTo(backendPort_)) >= 0 &&
            ::send(backend, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size())) {
            while (!stop_) {
                // The 100 ms limit lets the loop look at stop_ again while the plain server is
                // silent, since the destructor does not shut down this socket.
                pollfd p{backend, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0) continue;  // a stalled answer holds until the front stops
                ssize_t n = ::recv(backend, buf, sizeof buf, 0);
                if (n <= 0 || SSL_write(ssl, buf, static_cast<int>(n)) <= 0) break;
            }
            SSL_shutdown(ssl);
        }
    }
    ERR_clear_error();
    SSL_free(ssl);
    if (backend >= 0) ::close(backend);
    // Removal and close share one lock, so the destructor cannot shut down a number that was
    // already closed and reused for another socket.
    std::lock_guard<std::mutex> lock(mutex_);
    fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
    ::close(fd);
}
