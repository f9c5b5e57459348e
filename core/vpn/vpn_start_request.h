#pragma once

#include <QString>
#include <QStringList>

namespace orbvane {

// What "startVpn" hands the runner for the daemon's START.
struct VpnStartRequest {
    QString config;                             // the engine's JSON text
    QString splitMode = QStringLiteral("none"); // "none", "include" or "exclude"
    QStringList splitPackages;
    QStringList dnsServers;
    QString engine;
    QString ownerSlot;
    QString homeLanProbe;

    friend bool operator==(const VpnStartRequest&, const VpnStartRequest&) = default;
};

} // namespace orbvane
