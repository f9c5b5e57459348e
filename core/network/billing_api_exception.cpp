#include "core/network/billing_api_exception.h"

namespace orbvane {

BillingApiException::BillingApiException(const QString& message, std::optional<int> statusCode)
    : AppError(message), _statusCode(statusCode)
{
}

} // namespace orbvane
