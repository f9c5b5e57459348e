#pragma once

#include "core/selfserver/lan_interface.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace orbvane {

// Where the UPnP client and the address fallback look: fixed in the app,
// pointed at local stand-ins by tests and the devtool.
struct UpnpSettings {
    // The public IP echo services of the build: each answers a plain GET
    // with the caller's address as text. Asked in order.
    static QStringList defaultEchoEndpoints();

    // Where M-SEARCH requests go.
    QString searchHost = QStringLiteral("239.255.255.250");
    quint16 searchPort = 1900;
    // The interfaces to search from; none: the system's. A given list is
    // taken as it is, apart from the tunnel filter.
    std::optional<LanInterfaceList> interfaces;
    QStringList echoEndpoints = defaultEchoEndpoints();
    // The UPnP client's time-out: the local-address connection's limit;
    // each of the two search passes waits half of it.
    std::chrono::milliseconds timeout{3000};

    // The interfaces to use, tunnels left out.
    LanInterfaceList lanInterfaces() const;
};

} // namespace orbvane
