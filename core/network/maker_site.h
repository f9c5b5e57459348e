#pragma once

#include <QString>
#include <QUrl>

namespace orbvane {

// The maker's web site (the settings' web-site row and the About links).
// Its host is a setting of the build; only https pages on it are opened.
class MakerSite {
public:
    static QString host();
    // "https://" + host() + PATH ("/" for the root page).
    static QUrl page(const QString& path = QStringLiteral("/"));
    // Whether URL is an https address on host(): the only addresses the
    // settings hand to the browser.
    static bool isSitePage(const QUrl& url);
};

} // namespace orbvane
