#pragma once

#include "core/util/app_error.h"

#include <optional>

namespace orbvane {

// A failed call of the WebDAV client: the message is shown to the user as
// is; the status is the HTTP answer's where the caller reacts to it (403
// ends a sync pass as "forbidden", 404 means "missing").
class WebDavException : public AppError {
public:
    explicit WebDavException(const QString& message, std::optional<int> status = std::nullopt);

    std::optional<int> status() const { return _status; }

private:
    std::optional<int> _status;
};

} // namespace orbvane
