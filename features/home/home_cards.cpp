/*
 * Decides what the smaller home views say and whether they show, as functions of their arguments
 * alone, with no state kept between calls. Two lookups by id, one for account slots and one for
 * servers, return null for an unknown id, and the text functions then choose the fallback: the raw
 * id or the automatic-server text. The dual-route badge, the admin badge and the refresh button
 * need a connected tunnel that no other slot owns, while the remote folder asks just for the
 * connection.
 */
#include "features/home/home_cards.h"

#include "core/vpn/server_ids.h"
#include "features/widgets/file_name_text.h"
#include "l10n/app_localizations.h"

namespace orbvane {
namespace {

// The result points into SLOT_LIST, so it holds while the caller's list lives unchanged. The first
// slot with the id wins; null when there is none.
const AccountSlot* slotWithId(const QList<AccountSlot>& slotList, const QString& clientId)
{
    for (const AccountSlot& slot : slotList) {
        if (slot.clientId == clientId)
            return &slot;
    }
    return nullptr;
}

QString displayOrId(const QList<AccountSlot>& slotList, const QString& clientId)
{
    const AccountSlot* slot = slotWithId(slotList, clientId);
    return slot ? slot->display() : clientId;
}

// Takes the id as an optional so callers can pass a setting straight in: an unset id finds
// nothing, just as an unknown one does. The pointer is into SERVERS.
const Server* serverWithId(const ServerList& servers, const std::optional<QString>& id)
{
    if (!id)
        return nullptr;
    for (const Server& server : servers) {
        if (serverId(server) == *id)
            return &server;
    }
    return nullptr;
}

// An empty optional is unequal to any state, so an unknown status counts as not connected.
bool connectedNow(std::optional<VpnState> status)
{
    return status == VpnState::connected;
}

} // namespace

std::optional<QString> accountStatusName(const QList<AccountSlot>& slotList, const HomeStatus& status,
                                         const std::optional<QString>& owner, const QString& activeSlotId,
                                         const QString& accountEmail)
{
    if (slotList.size() < 2)
        return std::nullopt;
    QString name;
    // The other account's tunnel is tested first: it may be connected too, and the second branch
    // would then put the active account's e-mail on it. In other states the name stays empty and
    // the line is hidden.
    if (status.otherAccount && owner)
        name = displayOrId(slotList, *owner);
    else if (status.shown == VpnState::connected)
        name = accountEmail.trimmed().isEmpty() ? displayOrId(slotList, activeSlotId) : accountEmail.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> updateBannerText(const UpdateCheck& check, bool dismissed, const AppLocalizations& texts)
{
    // The check of info has to stay even with hasUpdate true, because the lines below dereference
    // it.
    if (dismissed || !check.hasUpdate || !check.info)
        return std::nullopt;
    QString label = check.info->versionName;
    if (check.info->beta)
        label += QStringLiteral(" (") + texts.betaTag() + QStringLiteral(")");
    return texts.updateAvailable(label);
}

std::optional<QString> systemCardText(const std::optional<SystemMessage>& message)
{
    if (!message || !message->show())
        return std::nullopt;
    return message->text;
}

bool ownedByOtherSlot(const std::optional<QString>& owner, const QString& activeSlotId)
{
    // An empty stored owner counts as no owner, not as a different slot.
    return owner && !owner->isEmpty() && *owner != activeSlotId;
}

// Gives both lines or none: the home line needs a stored home server and a subnet text for it.
std::optional<DualRoute> dualRouteOf(const DualRouteInputs& inputs, const AppLocalizations& texts)
{
    if (!connectedNow(inputs.status) || inputs.ownedByOther)
        return std::nullopt;
    // An unset id yields null here, so past this check homeRouteServerId holds a value and the
    // loop below may dereference it.
    const Server* home = serverWithId(inputs.servers, inputs.homeRouteServerId);
    if (!home)
        return std::nullopt;
    QString subnets;
    for (const auto& [id, text] : inputs.homeLanSubnets) {
        if (id == *inputs.homeRouteServerId) {
            subnets = text;
            break;
        }
    }
    // Blank text counts as no subnet, though text that passes is shown untrimmed.
    if (subnets.trimmed().isEmpty())
        return std::nullopt;
    QString exit;
    // With the direct id the exit is the direct text; with none, an automatic or a group id it is
    // the automatic text; with a server's id its name. An id whose server is no longer in the list
    // falls back to the automatic text.
    if (inputs.defaultId == QLatin1String(kDirectServerId)) {
        exit = texts.myServerExitDirect();
    } else if (!inputs.defaultId || isAutoOrGroupServerId(inputs.defaultId)) {
        exit = texts.homeServerAuto();
    } else {
        const Server* chosen = serverWithId(inputs.servers, inputs.defaultId);
        exit = chosen ? serverName(*chosen) : texts.homeServerAuto();
    }
    return DualRoute{texts.homeRouteInternet(exit),
                     texts.homeRouteHomeNet(serverName(*home) + QStringLiteral(" · ") + subnets)};
}

// Names has no catch-all overload, so a new alternative of Server stops the build here until it
// gets a name.
QString protocolName(const Server& server)
{
    struct Names {
        QString operator()(const VlessServer&) const { return QStringLiteral("VLESS"); }
        QString operator()(const VmessServer&) const { return QStringLiteral("VMess"); }
        QString operator()(const TrojanServer&) const { return QStringLiteral("Trojan"); }
        QString operator()(const ShadowsocksServer&) const { return QStringLiteral("Shadowsocks"); }
        QString operator()(const Hysteria2Server&) const { return QStringLiteral("Hysteria2"); }
        QString operator()(const TuicServer&) const { return QStringLiteral("TUIC"); }
        QString operator()(const WireGuardServer&) const { return QStringLiteral("WireGuard"); }
    };
    return std::visit(Names{}, server);
}

std::optional<QString> adminServerText(const AdminBadgeInputs& inputs, const AppLocalizations& texts)
{
    if (!inputs.isAdmin || !connectedNow(inputs.status) || inputs.ownedByOther)
        return std::nullopt;
    QString label;
    if (inputs.activeOutboundId) {
        // An outbound that matches no stored server is still shown, by its raw id and without a
        // protocol.
        const Server* server = serverWithId(inputs.servers, inputs.activeOutboundId);
        label = server ? FileNameText::isolated(serverName(*server)) + QStringLiteral(" · ") + protocolName(*server)
                       : FileNameText::isolated(*inputs.activeOutboundId);
    } else {
        label = isAutoOrGroupServerId(inputs.defaultId) ? texts.homeServerAuto() : QStringLiteral("—");
    }
    return texts.homeServerLabel(label);
}

bool refreshShown(const ServerList& servers, std::optional<VpnState> status, bool ownedByOther)
{
    return !servers.isEmpty() && connectedNow(status) && !ownedByOther;
}

bool remoteFolderShown(std::optional<VpnState> status)
{
    return connectedNow(status);
}

} // namespace orbvane
