#pragma once

#include "core/util/app_error.h"

#include <optional>

namespace orbvane {

// The account client's one failure. message() is shown to the user as it
// stands: the server's "detail", a fixed Russian text with the status, or a
// Russian network text. statusCode() is the answer's HTTP status (callers
// react to 404 or 409); none for network failures and time-outs.
class BillingApiException : public AppError {
public:
    explicit BillingApiException(const QString& message, std::optional<int> statusCode = std::nullopt);

    std::optional<int> statusCode() const { return _statusCode; }

private:
    std::optional<int> _statusCode;
};

} // namespace orbvane
