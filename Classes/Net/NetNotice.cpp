/*
 * Keeps one replaceable handler per notice in a function-local static, built on first use, so
 * installing one during static initialisation works too.
 */
#include "Net/NetNotice.h"

#include <utility>

#include "eng/Log.h"

namespace {
NetNotice::Handler& connectionLost() {
    static NetNotice::Handler h;
    return h;
}
NetNotice::Handler& serverRestart() {
    static NetNotice::Handler h;
    return h;
}
} // namespace

void NetNotice::setConnectionLostHandler(Handler h) { connectionLost() = std::move(h); }
void NetNotice::setServerRestartHandler(Handler h) { serverRestart() = std::move(h); }

void NetNotice::showConnectionLost() {
    if (connectionLost()) {
        Handler h = connectionLost();  // the handler may replace itself
        h();
    } else {
        eng::log("%s", kConnectionLostText);
    }
}

void NetNotice::showServerRestart() {
    if (serverRestart()) {
        // Runs a copy, because assigning to the stored function from inside its own call would
        // destroy the callable being executed.
        Handler h = serverRestart();
        h();
    } else {
        eng::log("%s", kServerRestartText);
    }
}
