#include "runner/daemon_requests.h"

namespace orbvane {
namespace {

bool fitsOneLine(const QString& value)
{
    return !value.contains(u'\n') && !value.contains(u'\r');
}

bool fitsList(const QStringList& items)
{
    for (const QString& item : items) {
        if (!fitsOneLine(item) || item.contains(u','))
            return false;
    }
    return true;
}

QString field(const char* key, const QString& value)
{
    return QString::fromLatin1(key) + u'=' + value + u'\n';
}

QString configTail(const QString& config)
{
    return QStringLiteral("CONFIG=%1\n").arg(config.toUtf8().size()) + config;
}

} // namespace

std::optional<QString> DaemonRequests::start(const StartVpn& request)
{
    for (const QString* value : {&request.ownerSlot, &request.splitMode, &request.engine, &request.homeLanProbe}) {
        if (!fitsOneLine(*value))
            return std::nullopt;
    }
    if (!fitsList(request.dnsServers) || !fitsList(request.splitPackages))
        return std::nullopt;
    return QStringLiteral("START\n") + field("PORT", QString::number(kStartPort)) + field("OWNER", request.ownerSlot) +
           field("SPLITMODE", request.splitMode) + field("ENGINE", request.engine) +
           field("HOMELANPROBE", request.homeLanProbe) + field("DNS", request.dnsServers.join(u',')) +
           field("SPLIT", request.splitPackages.join(u',')) + configTail(request.config);
}

QString DaemonRequests::selfServerStart(const SelfServerStart& request)
{
    return QStringLiteral("SRVSTART\n") + field("PORT", QString::number(request.port)) + configTail(request.config);
}

std::optional<QString> DaemonRequests::wgStart(const WgServerStart& request)
{
    if (!fitsOneLine(request.lan) || !fitsOneLine(request.wgnet))
        return std::nullopt;
    return QStringLiteral("WGSTART\n") + field("PORT", QString::number(request.port)) + field("LAN", request.lan) +
           field("WGNET", request.wgnet) +
           field("ALLOWLAN", request.allowLan ? QStringLiteral("1") : QStringLiteral("0")) + configTail(request.config);
}

QString DaemonRequests::bootVpnSet(bool enabled)
{
    return enabled ? QStringLiteral("BOOTVPNSET\n1") : QStringLiteral("BOOTVPNSET\n0");
}

} // namespace orbvane
