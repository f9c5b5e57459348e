#pragma once

#include "core/network/system_message.h"
#include "core/network/update_check.h"

#include <QCoroTask>
#include <QString>

namespace orbvane {

class AppContainer;

// The update a fixture names: "NAME", or "NAME:beta" for a beta. Throws
// FormatError for an empty name.
UpdateCheck fixtureUpdateCheck(QString spec);
// An active message with TEXT.
SystemMessage fixtureSystemMessage(const QString& text);
// From now on the active account's record says ADMIN (the record as it is
// answered now, or an empty one).
QCoro::Task<void> answerAdmin(AppContainer& app, bool admin);

// Registers the home screen's fixture sections: "owner" (the client id of
// the slot that owns the tunnel), "admin" (the active account is a service
// administrator), "update" ("NAME", or "NAME:beta" for a beta) and
// "systemMessage" (the service's message text), and "homeRoute" ({"server":
// ID, "subnet": CIDR}, the own server of the home network). Safe to call
// again.
void registerHomeFixtureSections();

} // namespace orbvane
