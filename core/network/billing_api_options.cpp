#include "core/network/billing_api_options.h"

// The two hosts are settings of the build (ORBVANE_ACCOUNT_HOST and
// ORBVANE_RELAY_HOST in core/CMakeLists.txt).
#ifndef ORBVANE_ACCOUNT_HOST
#error "ORBVANE_ACCOUNT_HOST is set by the build"
#endif
#ifndef ORBVANE_RELAY_HOST
#error "ORBVANE_RELAY_HOST is set by the build"
#endif

namespace orbvane {

QString BillingApiOptions::defaultAccountBase()
{
    return QStringLiteral("https://" ORBVANE_ACCOUNT_HOST);
}

QString BillingApiOptions::defaultRelayBase()
{
    return QStringLiteral("https://" ORBVANE_RELAY_HOST ":8443");
}

} // namespace orbvane
