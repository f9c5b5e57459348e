/*
 * Rewrites stored relay names to the ones in use now, from two lists compiled into the program.
 * The lists are parsed once into a shared table, and the free functions at the end apply that
 * table to a host or a URL.
 */
#include "core/relay/relay_host_table.h"

#include <QUrl>

#ifndef ORBVANE_RETIRED_RELAY_HOSTS
#error "ORBVANE_RETIRED_RELAY_HOSTS is set by the build"
#endif
#ifndef ORBVANE_OWN_RELAY_HOSTS
#error "ORBVANE_OWN_RELAY_HOSTS is set by the build"
#endif

namespace orbvane {
namespace {

QMap<QString, QString> successorsFromBuild()
{
    QMap<QString, QString> table;
    for (const QString& pair : QStringLiteral(ORBVANE_RETIRED_RELAY_HOSTS).split(',', Qt::SkipEmptyParts)) {
        const auto equals = pair.indexOf('=');
        // Skips items without "=" or with nothing before it; if a name occurs twice, the later
        // pair wins.
        if (equals > 0)
            table.insert(pair.left(equals).trimmed(), pair.mid(equals + 1).trimmed());
    }
    return table;
}

QSet<QString> ownHostsFromBuild()
{
    QSet<QString> hosts;
    for (const QString& host : QStringLiteral(ORBVANE_OWN_RELAY_HOSTS).split(',', Qt::SkipEmptyParts))
        hosts.insert(host.trimmed());
    return hosts;
}

// Empty text is no number, so a trailing colon alone is not taken for a port.
bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

RelayHostTable::RelayHostTable(QMap<QString, QString> successors, QSet<QString> ownHosts)
    : _successors(std::move(successors)), _ownHosts(std::move(ownHosts))
{
}

const RelayHostTable& RelayHostTable::builtIn()
{
    // Built on the first call and shared from then on; C++ makes this initialization thread-safe.
    static const RelayHostTable table(successorsFromBuild(), ownHostsFromBuild());
    return table;
}

QString RelayHostTable::successorOf(const QString& name) const
{
    // A single lookup: a successor that is itself retired is not followed further. Unknown names
    // come back as they are.
    return _successors.value(name, name);
}

QString RelayHostTable::migrateHost(const QString& host) const
{
    if (host.isEmpty())
        return host;
    const auto colon = host.lastIndexOf(':');
    // An explicit port is kept and just the name is replaced, so an own host given with port 443
    // does not move to the service port.
    if (colon > 0 && allDigits(host.mid(colon + 1)))
        return successorOf(host.left(colon)) + ':' + host.mid(colon + 1);
    const QString name = successorOf(host);
    return _ownHosts.contains(name) ? name + ':' + QString::number(kServicePort) : name;
}

QString RelayHostTable::migrateUrl(const QString& url) const
{
    QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return url;
    const QString host = successorOf(parsed.host());
    // QUrl reports -1 for a missing port, and setting -1 again below writes none.
    int port = parsed.port();
    if (port < 0 && _ownHosts.contains(host) && parsed.path().contains(QLatin1String("/fs/")))
        port = kServicePort;
    // Returns the caller's own text, so a URL that needs no change is not reformatted by QUrl.
    if (host == parsed.host() && port == parsed.port())
        return url;
    parsed.setHost(host);
    parsed.setPort(port);
    return parsed.toString();
}

QString migrateRelayHost(const QString& host)
{
    return RelayHostTable::builtIn().migrateHost(host);
}

QString migrateRelayUrl(const QString& url)
{
    return RelayHostTable::builtIn().migrateUrl(url);
}

} // namespace orbvane
