/*
 * Builds https addresses on the host compiled into the program and tests whether a given address
 * belongs to that host.
 */
#include "core/network/maker_site.h"

// The maker's site is a setting of the build (ORBVANE_WEBSITE_HOST in
// core/CMakeLists.txt).
#ifndef ORBVANE_WEBSITE_HOST
#error "ORBVANE_WEBSITE_HOST is set by the build"
#endif

namespace orbvane {

QString MakerSite::host()
{
    return QStringLiteral(ORBVANE_WEBSITE_HOST);
}

QUrl MakerSite::page(const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host());
    // With a host set, QUrl needs a path that starts with "/"; "about" becomes "/about".
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    return url;
}

bool MakerSite::isSitePage(const QUrl& url)
{
    // Port -1 means the address names none, so even an explicit ":443" is refused.
    return url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty() && url.port() == -1 &&
           url.host().compare(host(), Qt::CaseInsensitive) == 0;
}

} // namespace orbvane
