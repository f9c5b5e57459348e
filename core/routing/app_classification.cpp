/*
 * Classifies apps by package id alone, without looking at the app itself. The detectRuApp function
 * applies both exclusions before it consults the caller's list, so a browser or home-LAN client is
 * refused even when listed. The exclusions lower-case the id first, while the list lookup takes it
 * as given.
 */
#include "core/routing/app_classification.h"

#include <QStringList>

namespace orbvane {
namespace {

const QSet<QString>& knownBrowsers()
{
    // Built on the first call and reused, since isBrowser may run for many apps.
    static const QSet<QString> browsers = [] {
        const QStringList ids{"com.android.chrome",
                              "com.chrome.beta",
                              "com.chrome.dev",
                              "com.chrome.canary",
                              "com.yandex.browser",
                              "com.yandex.browser.alpha",
                              "com.yandex.browser.beta",
                              "org.mozilla.firefox",
                              "org.mozilla.focus",
                              "org.mozilla.fenix",
                              "com.opera.browser",
                              "com.opera.mini.native",
                              "com.opera.gx",
                              "com.microsoft.emmx",
                              "com.sec.android.app.sbrowser",
                              "com.brave.browser",
                              "com.duckduckgo.mobile.android",
                              "com.kiwibrowser.browser",
                              "com.vivaldi.browser",
                              "com.UCMobile.intl",
                              "mark.via.gp",
                              "com.mi.globalbrowser",
                              "com.mi.globalbrowser.mini",
                              "com.heytap.browser",
                              "com.huawei.browser",
                              "com.qwant.liberty",
                              "com.ecosia.android",
                              "com.cloudmosa.puffinFree",
                              "acr.browser.lightning",
                              "org.torproject.torbrowser"};
        // The lookup uses a lower-cased id, so an entry such as "com.UCMobile.intl" would never
        // match if stored as written.
        QSet<QString> lowered;
        for (const auto& id : ids)
            lowered.insert(id.toLower());
        return lowered;
    }();
    return browsers;
}

} // namespace

bool isHomeLanClient(const QString& packageName)
{
    const auto id = packageName.toLower();
    return id == QLatin1String("ru.quillet.wendrix") || id == QLatin1String("ru.quillet.halvora");
}

bool isBrowser(const QString& packageName)
{
    const auto id = packageName.toLower();
    // The set catches ids without a telling part, such as "org.mozilla.firefox". The patterns
    // catch the rest: "com.acme.browserkit" has ".browser", "com.mybrowser.app" has "browser.",
    // and "com.acme.mybrowser" ends in "browser".
    return knownBrowsers().contains(id) || id.contains(QLatin1String(".browser")) ||
           id.endsWith(QLatin1String("browser")) || id.contains(QLatin1String("browser."));
}

bool detectRuApp(const QSet<QString>& ruAppIds, const QString& packageName)
{
    if (isBrowser(packageName) || isHomeLanClient(packageName))
        return false;
    // Case matters here: a listed "ru.acme.app" does not match "ru.Acme.app".
    return ruAppIds.contains(packageName);
}

} // namespace orbvane
