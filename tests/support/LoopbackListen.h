#pragma once
// A TCP socket bound to 127.0.0.1 and the loop accepting on it, shared by the test services.
#include <atomic>
#include <functional>

namespace support {
// Binds to *port (0: any free one) and listens with the given backlog; a negative backlog
// leaves it bound but not listening, so the port stays taken and connecting is refused.
// Returns the descriptor and sets *port to the bound port, or -1 with errno set.
int listenOnLoopback(int backlog, int* port);

// Accepts connections on the listening socket until stop is set, looking every 100 ms.
// Each one goes to take, which returns false when the service is stopping: the
// connection is then closed and the loop ends.
void acceptUntilStopped(int listenFd, const std::atomic<bool>& stop, const std::function<bool(int fd)>& take);
} // namespace support
