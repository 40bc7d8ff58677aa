// How long the largest frame the buffer takes (512000 bytes, e.g. a voice clip) needs from
// the peer's write to the dispatcher over loopback, beside a plain blocking read of the
// same bytes from a socket.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "Net/FrameAssembler.h"
#include "Net/NetManager.h"
#include "Util/velmora_pack.h"
#include "eng/Headless.h"
#include "eng/Log.h"

namespace {
constexpr int kFrameBytes = FrameAssembler::kCapacity;  // prefix included

// The length field counts what follows its own 4 bytes, hence kFrameBytes - 4. It includes the
// 2-byte code, so the payload is kFrameBytes - 6, the length countFrame() waits for.
std::string bigFrame() {
    std::string f(kFrameBytes, 'v');
    pack(f.data(), ">iH", kFrameBytes - 4, 0x1A16);
    return f;
}

// A listening socket on a free loopback port and the one client it accepted.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // sin_port stays 0, so the system picks a free port; getsockname then tells which one.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 1) != 0) return;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
};

// send may take only part of the bytes, so the loop carries on from the offset. MSG_NOSIGNAL turns
// a closed peer into an error return instead of a SIGPIPE that would end the process.
void writeAll(int fd, const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t w = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (w <= 0) return;
        off += static_cast<size_t>(w);
    }
}

std::atomic<long> g_delivered{0};
int countFrame(unsigned short, const char*, long len) {
    // Only the full-size payload counts, so a message of another length cannot end the wait in the
    // timed loop.
    if (len == kFrameBytes - 6) ++g_delivered;
    return 0;
}

void LargeFrameThroughTheConnection(benchmark::State& state) {
    eng::setLogSink([](std::string_view) {});
    const std::string frame = bigFrame();
    Listener l;
    NetManager::setDispatcher(&countFrame);
    NetManager::g_connect("127.0.0.1", l.port);
    int client = ::accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC);
    while (NetManager::_gNetManager->getState() != NetManager::NETSTATE_CONNECTED) eng::headless::step();
    for (int i = 0; i < 4; ++i) eng::headless::step();  // the state items
    for (auto _ : state) {
        // Read before the writer starts; otherwise a quick delivery could already be in the count
        // and the loop below would wait for a second one.
        const long before = g_delivered.load();
        // The writer needs its own thread: send can block once the socket buffers fill, while this
        // thread has to keep stepping the engine for the frame to be dispatched.
        std::thread writer([&] { writeAll(client, frame); });
        while (g_delivered.load() == before) eng::headless::step();
        writer.join();
    }
    NetManager::g_close();
    NetManager::setDispatcher(nullptr);
    ::close(client);
    // Restored last, so log lines written while closing are still dropped.
    eng::setLogSink(nullptr);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}
// Wall-clock time is used because the writer's work and time spent waiting do not show in this
// thread's CPU time.
BENCHMARK(LargeFrameThroughTheConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

// Starts a writer thread per iteration as the benchmark above does, so that cost is in both
// figures.
void LargeFrameThroughAPlainRead(benchmark::State& state) {
    const std::string frame = bigFrame();
    Listener l;
    int out = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(l.port));
    ::connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The system completes the loopback connection in the listen backlog, so one thread can
    // connect first and accept afterwards.
    int in = ::accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC);
    std::string got(frame.size(), '\0');
    for (auto _ : state) {
        std::thread writer([&] { writeAll(out, frame); });
        size_t off = 0;
        while (off < got.size()) {
            // recv returns whatever has arrived, often less than asked for, so reads repeat until
            // the whole frame is in.
            ssize_t n = ::recv(in, got.data() + off, got.size() - off, 0);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
        writer.join();
        benchmark::DoNotOptimize(got.data());
    }
    ::close(in);
    ::close(out);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(LargeFrameThroughAPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
