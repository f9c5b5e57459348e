#pragma once

#include <QString>
#include <QUrl>

namespace orbvane {

// A router's WAN connection service that takes port mappings.
struct UpnpGateway {
    // The service's control endpoint, resolved against the description URL.
    QUrl controlUrl;
    // The service type that matched (WANIPConnection:2, :1 or
    // WANPPPConnection:1).
    QString serviceType;
    // This computer's IPv4 address on the route to the control endpoint: the
    // mapping's internal client.
    QString localAddress;

    friend bool operator==(const UpnpGateway&, const UpnpGateway&) = default;
};

} // namespace orbvane
