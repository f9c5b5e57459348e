#pragma once

#include "core/models/account_slot.h"
#include "core/models/server.h"
#include "core/network/system_message.h"
#include "core/network/update_check.h"
#include "core/storage/self_server_repository.h"
#include "features/home/home_status.h"

#include <QList>
#include <QString>

#include <optional>

namespace orbvane {

class AppLocalizations;

// What the smaller views of the home screen show, each as a function of
// the state it follows: none (or false) hides the view.

// The name the account line gives ("Account: <name>"): with fewer than two
// slots none; for another account's tunnel its slot's display text (the
// raw id when no slot has it); while connected the account's e-mail, else
// the active slot's display text (or its raw id).
std::optional<QString> accountStatusName(const QList<AccountSlot>& slotList, const HomeStatus& status,
                                         const std::optional<QString>& owner, const QString& activeSlotId,
                                         const QString& accountEmail);

// "Version <label> available", " (beta)" after a beta's label; none once
// dismissed or without an update.
std::optional<QString> updateBannerText(const UpdateCheck& check, bool dismissed, const AppLocalizations& texts);

// The message's text in full while it is to be shown.
std::optional<QString> systemCardText(const std::optional<SystemMessage>& message);

// The tunnel runs for a slot other than the active one (stored owner).
bool ownedByOtherSlot(const std::optional<QString>& owner, const QString& activeSlotId);

// What the dual-route badge needs.
struct DualRouteInputs {
    std::optional<VpnState> status;
    bool ownedByOther = false;
    std::optional<QString> homeRouteServerId;
    ServerIdEntries homeLanSubnets;
    std::optional<QString> defaultId;
    ServerList servers;
};

struct DualRoute {
    QString internet;
    QString home;

    friend bool operator==(const DualRoute&, const DualRoute&) = default;
};

std::optional<DualRoute> dualRouteOf(const DualRouteInputs& inputs, const AppLocalizations& texts);

// "VLESS", "VMess", "Trojan", "Shadowsocks", "Hysteria2", "TUIC" or
// "WireGuard".
QString protocolName(const Server& server);

// What the administrator's server badge needs.
struct AdminBadgeInputs {
    bool isAdmin = false;
    std::optional<VpnState> status;
    bool ownedByOther = false;
    // The outbound the tunnel uses (none in the direct mode).
    std::optional<QString> activeOutboundId;
    std::optional<QString> defaultId;
    ServerList servers;
};

// "Server: <label>", or none when hidden.
std::optional<QString> adminServerText(const AdminBadgeInputs& inputs, const AppLocalizations& texts);

// The refresh button: servers stored, connected, not another slot's tunnel.
bool refreshShown(const ServerList& servers, std::optional<VpnState> status, bool ownedByOther);

// The remote-folder section: while the tunnel is connected (whose ever).
bool remoteFolderShown(std::optional<VpnState> status);

} // namespace orbvane
