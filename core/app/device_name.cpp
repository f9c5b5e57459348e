/*
 * Chooses the name a device is registered under, and recognises made-up names by their prefix
 * alone.
 */
#include "core/app/device_name.h"

#include <array>

namespace orbvane {

namespace {

constexpr qsizetype kMaxNameLength = 64;
// An id of "7f3a91" gives "Halvora Connect 7f3a"; a shorter id is used whole.
constexpr qsizetype kClientIdPrefixLength = 4;

} // namespace

QString pickDeviceName(const QString& clientId, const std::optional<QString>& userName)
{
    const QString name = userName.value_or(QString()).trimmed();
    if (!name.isEmpty() && name.toLower() != QLatin1String("localhost"))
        return name.left(kMaxNameLength);
    return defaultDeviceName(clientId);
}

QString defaultDeviceName(const QString& clientId)
{
    return QStringLiteral("Halvora Connect ") + clientId.left(kClientIdPrefixLength);
}

bool isAutoDeviceName(const QString& name)
{
    // Must keep the prefix that defaultDeviceName() writes, or its names would pass for the user's
    // own.
    static const std::array<QString, 3> kAutoPrefixes{
        QStringLiteral("Halvora Connect "),
        QStringLiteral("Halvora VPN "),
        QStringLiteral("Orbvane "),
    };
    // Trimming also takes a trailing blank, so a bare "Orbvane " does not match.
    const QString trimmed = name.trimmed();
    for (const QString& prefix : kAutoPrefixes) {
        if (trimmed.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace orbvane
