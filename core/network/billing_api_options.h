#pragma once

#include <QString>

#include <chrono>

namespace orbvane {

// Where the account client sends its requests. The service answers the same
// API on its own host and on one of its relays (port 8443); both are tried,
// in this order. Bases carry no trailing slash.
struct BillingApiOptions {
    QString accountBase = defaultAccountBase();
    QString relayBase = defaultRelayBase();
    // Each request to one base, as a whole. The failure's text names 12 s
    // whatever the limit: tests shorten it, the app does not.
    std::chrono::milliseconds timeout{12000};

    // "https://" + the build's account host.
    static QString defaultAccountBase();
    // "https://" + the build's relay host + ":8443".
    static QString defaultRelayBase();
};

} // namespace orbvane
