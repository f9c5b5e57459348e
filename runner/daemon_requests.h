#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// The texts of the daemon's requests that carry values. A request is the
// command word, then one "KEY=value" line per field, and for the start
// commands a last line "CONFIG=<UTF-8 byte count>" followed directly by the
// configuration. The format has no escaping: the daemon reads one field per
// line and splits lists at commas, so a value holding a line break, or a
// list item holding a comma, would smuggle in fields of its own. Such a
// request is refused (no text) rather than built.
class DaemonRequests {
public:
    struct StartVpn {
        QString config;
        QString splitMode = QStringLiteral("none");
        QStringList splitPackages;
        QStringList dnsServers;
        QString engine = QStringLiteral("xray");
        QString ownerSlot;
        QString homeLanProbe;
    };
    struct SelfServerStart {
        QString config;
        qint64 port = 443;
    };
    struct WgServerStart {
        QString config;
        qint64 port = 51820;
        QString lan;
        QString wgnet;
        bool allowLan = true;
    };

    // The local proxy port every start names.
    static constexpr int kStartPort = 10808;

    static std::optional<QString> start(const StartVpn& request);
    static QString selfServerStart(const SelfServerStart& request);
    static std::optional<QString> wgStart(const WgServerStart& request);
    // "BOOTVPNSET\n1" or "BOOTVPNSET\n0", without a final line feed.
    static QString bootVpnSet(bool enabled);
};

} // namespace orbvane
