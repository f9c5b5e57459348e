#pragma once

#include "core/models/account_slot.h"
#include "features/home/vpn_operations.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace orbvane {

class AppContainer;
struct ScreenContext;

// The hand-over of the running tunnel from another account slot to the
// active one.

// The owner's name in the question: its slot's display text, else the id.
QString handoffOwnerName(const QList<AccountSlot>& slotList, const QString& ownerClientId);

// Asks ASK with the owner's name; on a yes disconnects (which clears the
// owner) and connects with a fresh configuration, which makes the active
// slot the owner. False, with nothing changed, for a no or no answer. A
// failing disconnect ends it before the connect, so two tunnels never run;
// the failures of both reach the caller.
using HandoffQuestion = std::function<QCoro::Task<std::optional<bool>>(QString ownerName)>;
QCoro::Task<bool> handoffVpn(AppContainer& app, QString ownerClientId, HandoffQuestion ask);
// The same over OPERATIONS in place of the container's controller.
QCoro::Task<bool> handoffVpn(QList<AccountSlot> slotList, QString ownerClientId, HandoffQuestion ask,
                             VpnOperations operations);

// The same, asked with the kit's dialog over the screen's window
// ("homeVpnHandoffTitle", the message, "Cancel" and "Disconnect and
// connect"). Used by the connect button, the overlay actions and the
// settings' VPN switches.
QCoro::Task<bool> confirmAndHandoffVpn(const ScreenContext& context, QString ownerClientId);

} // namespace orbvane
