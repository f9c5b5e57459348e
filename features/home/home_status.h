#pragma once

#include "core/models/server.h"
#include "core/vpn/vpn_state.h"

#include <QString>

#include <optional>

namespace orbvane {

// How the home screen sees the tunnel for the active account: a tunnel of
// another account slot counts as off here.
struct HomeStatus {
    VpnState shown = VpnState::disconnected;
    // Connected or connecting, for an owner slot other than the active one.
    bool otherAccount = false;
    // The shown status is connected or connecting: Back is refused.
    bool tunnelUp = false;

    friend bool operator==(const HomeStatus&, const HomeStatus&) = default;
};

// STATUS none reads as disconnected; OWNER is the stored owner slot.
HomeStatus homeStatusOf(std::optional<VpnState> status, const std::optional<QString>& owner,
                        const QString& activeSlotId);

// The theme colour the status icon takes.
enum class StatusColor { outline, amber, green, error };

// "outline", "amber", "green" or "error".
QString statusColorName(StatusColor color);

// The status icon and headline of a shown status.
struct StatusLook {
    // The filled cloud (connected) or the outlined one.
    bool filled = false;
    StatusColor color = StatusColor::outline;
    // The catalogue key of the headline.
    QString textKey;

    friend bool operator==(const StatusLook&, const StatusLook&) = default;
};

StatusLook statusLookOf(const HomeStatus& status);

// The server the default id names, unless it is an automatic or group
// choice or no stored server has it.
std::optional<Server> selectedServerOf(const ServerList& servers, const std::optional<QString>& defaultId);

} // namespace orbvane
