/*
 * Fetches an account and maps "no such account" to an empty optional, so callers can tell it from
 * a real failure, which still arrives as an exception.
 */
#include "core/app/account_lookup.h"

#include "core/network/billing_api_exception.h"
#include "core/network/billing_api_service.h"

namespace orbvane {

QCoro::Task<std::optional<BillingAccount>> lookupAccount(BillingApiService& billing, QString clientId)
{
    if (clientId.isEmpty())
        co_return std::nullopt;
    try {
        auto fetching = billing.getAccount(clientId);
        co_return co_await fetching;
    } catch (const BillingApiException& error) {
        if (error.statusCode() != 404)
            throw;
    }
    co_return std::nullopt;
}

} // namespace orbvane
