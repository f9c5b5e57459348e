#pragma once

#include <QUrl>

namespace orbvane {

// The "/account" page of the service's web site, opened when no one-time
// sign-in address for it can be had. The site is a setting of the build.
QUrl accountSiteFallbackPage();

} // namespace orbvane
