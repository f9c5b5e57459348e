/*
 * Derives what the home screen says about the tunnel from plain values, with no state of its own.
 * homeStatusOf() first reduces the raw status to the active account's view, and statusLookOf()
 * then turns that into icon, colour and headline key.
 */
#include "features/home/home_status.h"

#include "core/vpn/server_ids.h"

namespace orbvane {

HomeStatus homeStatusOf(std::optional<VpnState> status, const std::optional<QString>& owner,
                        const QString& activeSlotId)
{
    const VpnState state = status.value_or(VpnState::disconnected);
    const bool running = state == VpnState::connected || state == VpnState::connecting;
    HomeStatus home;
    // With owner "b" and active slot "a", connected gives otherAccount true, shown disconnected
    // and tunnelUp false. Paused with the same owner stays paused, because only connected and
    // connecting count as running. An unset or empty owner counts as this account's.
    home.otherAccount = running && owner && !owner->isEmpty() && *owner != activeSlotId;
    home.shown = home.otherAccount ? VpnState::disconnected : state;
    home.tunnelUp = home.shown == VpnState::connected || home.shown == VpnState::connecting;
    return home;
}

QString statusColorName(StatusColor color)
{
    switch (color) {
    case StatusColor::amber:
        return QStringLiteral("amber");
    case StatusColor::green:
        return QStringLiteral("green");
    case StatusColor::error:
        return QStringLiteral("error");
    case StatusColor::outline:
        break;
    }
    return QStringLiteral("outline");
}

StatusLook statusLookOf(const HomeStatus& status)
{
    // Has to come before the switch: shown is already disconnected here, so the switch would pick
    // the plain disconnected headline.
    if (status.otherAccount)
        return {false, StatusColor::outline, QStringLiteral("homeStatusConnectedOtherAccount")};
    switch (status.shown) {
    case VpnState::connecting:
        return {false, StatusColor::amber, QStringLiteral("homeStatusConnecting")};
    case VpnState::connected:
        return {true, StatusColor::green, QStringLiteral("homeStatusConnected")};
    case VpnState::paused:
        return {false, StatusColor::amber, QStringLiteral("homeStatusPaused")};
    case VpnState::error:
        return {false, StatusColor::error, QStringLiteral("homeStatusError")};
    case VpnState::disconnected:
        break;
    }
    return {false, StatusColor::outline, QStringLiteral("homeStatusDisconnected")};
}

std::optional<Server> selectedServerOf(const ServerList& servers, const std::optional<QString>& defaultId)
{
    if (!defaultId || isAutoOrGroupServerId(defaultId))
        return std::nullopt;
    for (const Server& server : servers) {
        if (serverId(server) == *defaultId)
            return server;
    }
    return std::nullopt;
}

} // namespace orbvane
