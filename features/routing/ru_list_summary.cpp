/*
 * Both summaries handle the empty list first, because first() needs an entry, and then share one
 * formatter; only the application summary looks up a name to display.
 */
#include "features/routing/ru_list_summary.h"

namespace orbvane {
namespace {

// COUNT includes the first entry: three entries starting with "a" give "a +2", a single one gives
// just "a".
QString firstAndCount(const QString& first, qsizetype count)
{
    return count > 1 ? QStringLiteral("%1 +%2").arg(first).arg(count - 1) : first;
}

QString displayName(const QString& package, const std::optional<QList<InstalledApp>>& installed)
{
    if (installed) {
        // The first match wins.
        for (const InstalledApp& app : *installed) {
            if (app.packageName == package)
                return app.appName;
        }
    }
    return package;
}

} // namespace

QString ruAppsSummary(const QStringList& packages, const std::optional<QList<InstalledApp>>& installed,
                      const AppLocalizations& texts)
{
    if (packages.isEmpty())
        return texts.routingNotSelected();
    return firstAndCount(displayName(packages.first(), installed), packages.size());
}

QString ruSitesSummary(const QStringList& domains, const AppLocalizations& texts)
{
    if (domains.isEmpty())
        return texts.routingNotSet();
    return firstAndCount(domains.first(), domains.size());
}

} // namespace orbvane
