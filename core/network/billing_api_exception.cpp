/*
 * Builds the exception from either the server's own words, leaving failure() empty, or a
 * BillingFailure whose text is composed before the base class is constructed.
 */
#include "core/network/billing_api_exception.h"

namespace orbvane {

BillingApiException::BillingApiException(const QString& message, std::optional<int> statusCode)
    : AppError(message), _statusCode(statusCode)
{
}

BillingApiException::BillingApiException(BillingFailure failure, const QStringList& details,
                                         std::optional<int> statusCode)
    : AppError(billingFailureTexts().text(failure, details)), _statusCode(statusCode), _failure(failure)
{
}

} // namespace orbvane
