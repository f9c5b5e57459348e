#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace orbvane {

// Where a link given to the app ("orbvane://confirm-email?token=...", or the
// service's web link of the same host or path) takes it: the password-reset,
// sign-in confirmation or contact confirmation page with the link's token
// percent-encoded into the location; none for any other link. A link only
// ever navigates: nothing it carries runs or is stored.
std::optional<QString> deepLinkLocation(const QUrl& link);

} // namespace orbvane
