// The local test services: the update service, the login gateway and a game server on
// 127.0.0.1 (the gateway lists that one server; the game server keeps the roles created
// and enters them on a generated test map), and an HTTP server for an offered update
// package. For trying the client without a real server.
#include <CLI/CLI.hpp>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "Util/Md5.h"
#include "support/FakeServices.h"
#include "support/HttpTestServer.h"

namespace {
// A signal handler may portably do little more than set a flag of this type; the loop at the end
// of main polls it.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Local update service and login gateway for the client, on 127.0.0.1"};
    int updatePort = 8999, loginPort = 8000, gamePort = 0, httpPort = 0, version = 2;
    std::string zip, portsFile;
    app.add_option("--update-port", updatePort, "port of the update service (0: a free one)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--login-port", loginPort, "port of the login gateway (0: a free one)")->check(CLI::Range(0, 65535));
    app.add_option("--game-port", gamePort, "port of the game server (0: a free one)")->check(CLI::Range(0, 65535));
    app.add_option("--ports-file", portsFile, "once listening, write \"UPDATE_PORT LOGIN_PORT\" to this file");
    app.add_option("--update", zip, "offer this zip as a resource update (with its md5)")->check(CLI::ExistingFile);
    app.add_option("--version", version, "resource version of the offered zip (clients below it download it)")
        ->check(CLI::Range(1, INT_MAX));
    app.add_option("--http-port", httpPort, "port of the package's HTTP server (0: a free one)")
        ->check(CLI::Range(0, 65535));
    // Returns from main on --help or a bad option, before any port is opened.
    CLI11_PARSE(app, argc, argv);

    // Lives in main's scope, so the services stay up until the wait loop ends.
    FakeServices services(updatePort, loginPort, gamePort);
    if (!services.listening()) {
        std::fprintf(stderr, "velmora_testserver: cannot listen on ports %d and %d\n", updatePort, loginPort);
        return 1;
    }
    // Declared outside the if so that the package server outlives the block that fills it; it
    // stays null without --update.
    std::unique_ptr<HttpTestServer> http;
    if (!zip.empty()) {
        std::ifstream in(zip, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        http = std::make_unique<HttpTestServer>(httpPort);
        // A file that could not be opened has failbit set without eofbit, so it ends here instead
        // of being offered as an empty package.
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "velmora_testserver: cannot read %s\n", zip.c_str());
            return 1;
        }
        if (!http->listening()) return 1;
        // The digest has to be taken before the bytes are moved into the route, which leaves the
        // string unspecified.
        std::string md5 = Md5::of(bytes);
        HttpTestServer::Route r;
        r.body = std::move(bytes);
        http->serve("/update.zip", std::move(r));
        // The route is already being served when the offer is made, so a client that acts on the
        // offer at once finds the package.
        services.offerPackage(1, http->url("/update.zip"), md5, version);
        std::printf("velmora_testserver: offering %s (md5 %s, version %d) at %s\n", zip.c_str(), md5.c_str(),
                    version, http->url("/update.zip").c_str());
    }
    // Ask for the real ports: a requested 0 was replaced by a free one when the services started
    // listening.
    updatePort = services.update().port();
    loginPort = services.gateway().port();
    std::printf("velmora_testserver: update service on 127.0.0.1:%d, login gateway on 127.0.0.1:%d, "
                "game server on 127.0.0.1:%d\n",
                updatePort, loginPort, services.game().port());
    if (!portsFile.empty()) {
        // Written under another name and then renamed, so that a script waiting for the ports file
        // does not see it half written. The temporary stream is closed at the end of its
        // statement, before the rename.
        std::string tmp = portsFile + ".tmp";
        std::ofstream(tmp) << updatePort << ' ' << loginPort << '\n';
        std::rename(tmp.c_str(), portsFile.c_str());
    }
    // Output to a pipe or a file is buffered in blocks; without the flush the lines above could
    // stay unseen while the loop waits.
    std::fflush(stdout);
    // Until this point SIGINT and SIGTERM keep their default action and end the process at once.
    // From here on they set the flag, which the loop notices within about 100 ms, and main returns
    // normally so that the servers are destroyed.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
