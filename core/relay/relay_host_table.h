#pragma once

#include <QMap>
#include <QSet>
#include <QString>

namespace orbvane {

// The service's relay names as the build knows them: retired names with
// their successors, and the service's own hosts, which serve on port 8443.
// Every relay host or URL that is shown or stored goes through it, so names
// kept from older versions keep working.
class RelayHostTable {
public:
    RelayHostTable(QMap<QString, QString> successors, QSet<QString> ownHosts);

    // The table of this build (ORBVANE_RETIRED_RELAY_HOSTS and
    // ORBVANE_OWN_RELAY_HOSTS in core/CMakeLists.txt).
    static const RelayHostTable& builtIn();

    // "host" or "host:port" with a retired name replaced; an own host
    // without a port gains ":8443".
    QString migrateHost(const QString& host) const;
    // A relay URL with a retired host replaced; an own host without a port
    // gains 8443 on "/fs/" paths. Text that is not a URL with a host comes
    // back unchanged, and so does one that needs no change.
    QString migrateUrl(const QString& url) const;

    const QMap<QString, QString>& successors() const { return _successors; }
    const QSet<QString>& ownHosts() const { return _ownHosts; }

    static constexpr int kServicePort = 8443;

private:
    QString successorOf(const QString& name) const;

    QMap<QString, QString> _successors;
    QSet<QString> _ownHosts;
};

// Over the build's table.
QString migrateRelayHost(const QString& host);
QString migrateRelayUrl(const QString& url);

} // namespace orbvane
