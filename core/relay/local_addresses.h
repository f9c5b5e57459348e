#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orbvane {

// This device's own private IPv4 addresses, as the other devices of the
// account may reach its file server: on the local network, and inside VPN
// tunnels. Works over a given interface list, so nothing here depends on
// the machine it runs on.
class LocalAddresses {
public:
    struct Interface {
        QString name;
        QStringList addresses;
    };

    // The address record: "http://<ip>:<port>" on the local network
    // (192.168.* first, virtual machine and container networks last), and
    // "t:<ip>:<port>" inside tunnels.
    struct Record {
        QStringList lan;
        QStringList tunnel;
    };

    static Record enumerate(const QList<Interface>& interfaces, quint16 port);
    // Dotted IPv4 in 10/8, 172.16/12 or 192.168/16.
    static bool isPrivateV4(const QString& address);
    // What the server advertises in "X-Orbvane-Direct": the "ip:port" of
    // each LAN entry, then the tunnel entries.
    static QStringList directEndpoints(const Record& record);
    // The hosts of the LAN entries.
    static QStringList lanHosts(const Record& record);

    // The machine's interfaces that are up, with their IPv4 addresses.
    static QList<Interface> system();
    // A JSON array of {"name", "addresses"}; throws std::invalid_argument
    // naming what is wrong.
    static QList<Interface> fromJsonText(const QString& text);
};

} // namespace orbvane
