/*
 * Lists the network interfaces that can carry the home LAN. Tunnels are told by their name alone,
 * in the system's list as in one given by hand.
 */
#include "core/selfserver/lan_interface.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>

namespace orbvane {

bool isTunnelInterfaceName(const QString& name)
{
    // Anchored at the start only, so "utun3" and "WG0" match while "eth-tun" does not.
    static const QRegularExpression tunnel(QStringLiteral("^(utun|tun|tap|wg|ppp)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return tunnel.match(name).hasMatch();
}

LanInterfaceList systemLanInterfaces()
{
    LanInterfaceList interfaces;
    for (const QNetworkInterface& system : QNetworkInterface::allInterfaces()) {
        if (!system.flags().testFlag(QNetworkInterface::IsUp) || isTunnelInterfaceName(system.name()))
            continue;
        LanInterface lan{system.name(), {}};
        for (const QNetworkAddressEntry& entry : system.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.isLoopback() || address.isLinkLocal())
                continue;
            lan.addresses.append(address.toString());
        }
        // An interface left without addresses is dropped, so each entry of this list has at least
        // one. withoutTunnels() makes no such promise: it looks only at names.
        if (!lan.addresses.isEmpty())
            interfaces.append(lan);
    }
    return interfaces;
}

LanInterfaceList withoutTunnels(const LanInterfaceList& interfaces)
{
    LanInterfaceList kept;
    for (const LanInterface& lan : interfaces)
        if (!isTunnelInterfaceName(lan.name))
            kept.append(lan);
    return kept;
}

} // namespace orbvane
