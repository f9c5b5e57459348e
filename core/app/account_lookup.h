#pragma once

#include "core/network/billing_account.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

class BillingApiService;

// The account record of a slot: none for an empty client id (without a
// request) and for an account the server does not know (404); any other
// failure is thrown on.
QCoro::Task<std::optional<BillingAccount>> lookupAccount(BillingApiService& billing, QString clientId);

} // namespace orbvane
