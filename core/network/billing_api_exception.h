#pragma once

#include "core/network/billing_failure.h"
#include "core/util/app_error.h"

#include <QStringList>

#include <optional>

namespace orbvane {

// The account client's one failure. message() is shown to the user as it
// stands: the server's "detail", or the text of a BillingFailure (a fixed
// Russian text with the status, or a Russian network text), whose kind
// failure() gives so a screen can put it in words of its own.
// statusCode() is the answer's HTTP status (callers react to 404 or 409);
// none for network failures and time-outs.
class BillingApiException : public AppError {
public:
    explicit BillingApiException(const QString& message, std::optional<int> statusCode = std::nullopt);
    // The failure's text with `details` in its places, in order.
    BillingApiException(BillingFailure failure, const QStringList& details,
                        std::optional<int> statusCode = std::nullopt);

    std::optional<int> statusCode() const { return _statusCode; }
    // None for the server's own "detail".
    std::optional<BillingFailure> failure() const { return _failure; }

private:
    std::optional<int> _statusCode;
    std::optional<BillingFailure> _failure;
};

} // namespace orbvane
