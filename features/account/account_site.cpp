/*
 * Joins the build's site base, which must be a string literal, with "/account"; compilation stops
 * without it.
 */
#include "features/account/account_site.h"

#ifndef ORBVANE_SITE_BASE
#error "ORBVANE_SITE_BASE is set by the build"
#endif

namespace orbvane {

QUrl accountSiteFallbackPage()
{
    return QUrl(QStringLiteral(ORBVANE_SITE_BASE "/account"));
}

} // namespace orbvane
