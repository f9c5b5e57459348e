#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orbvane {

// A network interface as the own-server code sees it: its name and its
// addresses as text, in the order the system lists them.
struct LanInterface {
    QString name;
    QStringList addresses;

    friend bool operator==(const LanInterface&, const LanInterface&) = default;
};

using LanInterfaceList = QList<LanInterface>;

// Interfaces named like a tunnel (utun, tun, tap, wg, ppp, in any case)
// carry no home LAN and never lead to the router.
bool isTunnelInterfaceName(const QString& name);

// The system's interfaces that are up, without loopback and link-local
// addresses and without tunnels.
LanInterfaceList systemLanInterfaces();

// A list given by hand (a test, the devtool), without the tunnels.
LanInterfaceList withoutTunnels(const LanInterfaceList& interfaces);

} // namespace orbvane
