/*
 * Converts the ad-block mode to and from its stored name through one list, where a name's position
 * is the enum value.
 */
#include "core/routing/ad_block_mode.h"

#include <QStringList>

namespace orbvane {

namespace {
const QStringList& names()
{
    // Keep this in the enum's order: builtinDomains is 2 there and at index 2 here, which both
    // conversions rely on.
    static const QStringList list{QStringLiteral("off"), QStringLiteral("adguardDns"), QStringLiteral("builtinDomains"),
                                  QStringLiteral("geosite")};
    return list;
}
} // namespace

QString adBlockModeName(AdBlockMode mode)
{
    return names().at(int(mode));
}

AdBlockMode adBlockModeFromName(const std::optional<QString>& name)
{
    if (!name)
        return AdBlockMode::off;
    const auto index = names().indexOf(*name);
    return index < 0 ? AdBlockMode::off : AdBlockMode(index);
}

QString toString(AdBlockMode mode)
{
    return QStringLiteral("AdBlockMode.") + adBlockModeName(mode);
}

} // namespace orbvane
