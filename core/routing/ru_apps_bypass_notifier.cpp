/*
 * Works out which installed apps count as Russian and keeps the stored lists, the route rules and
 * the published list in step. Each change follows one order: store the list, reconcile the rules,
 * then publish the effective list read back from the repository. Listeners are thus told of a new
 * list after its rules are in place.
 */
#include "core/routing/ru_apps_bypass_notifier.h"

#include "core/network/billing_api_service.h"
#include "core/routing/app_classification.h"
#include "core/routing/ru_app_rules_reconciler.h"
#include "core/util/log_categories.h"
#include "core/vpn/vpn_platform_channel.h"

#include <QHash>
#include <QSet>

namespace orbvane {

RuAppsBypassNotifier::RuAppsBypassNotifier(RoutingRepository& repository, BillingApiService& billing,
                                           VpnPlatformChannel& channel, RuAppRulesReconciler& reconciler,
                                           QObject* parent)
    : RoutingStateNotifier(
          repository, [](RoutingRepository& r) { return r.getEffectiveRuApps(); }, parent),
      _billing(billing), _channel(channel), _reconciler(reconciler)
{
}

// A failed fetch ends as an empty set instead of an exception, so recompute() goes on without the
// account's list.
QCoro::Task<QSet<QString>> RuAppsBypassNotifier::accountRuApps()
{
    QSet<QString> ids;
    try {
        auto fetched = _billing.getRuApps();
        const QList<RuApp> apps = co_await std::move(fetched);
        for (const RuApp& app : apps)
            ids.insert(app.package);
    } catch (const std::exception& e) {
        qCInfo(lcRouting, "Russian-app list not fetched, no installed app counts as Russian: %s", e.what());
    }
    co_return ids;
}

QCoro::Task<int> RuAppsBypassNotifier::recompute()
{
    auto fetched = accountRuApps();
    const QSet<QString> ruApps = co_await std::move(fetched);
    // The optional keeps a failed read apart from an empty app list: a failure returns -1 before
    // anything is stored, while an empty list still goes through the merge below.
    std::optional<QList<InstalledApp>> installed;
    try {
        auto listed = _channel.getInstalledApps(false);
        installed = co_await std::move(listed);
    } catch (const std::exception& e) {
        qCInfo(lcRouting, "installed apps not read, Russian apps left as they were: %s", e.what());
    }
    if (!installed)
        co_return -1;

    QSet<QString> installedIds;
    QStringList detected;
    QHash<QString, qint64> uids;
    for (const InstalledApp& app : *installed) {
        installedIds.insert(app.packageName);
        if (detectRuApp(ruApps, app.packageName)) {
            detected.append(app.packageName);
            uids.insert(app.packageName, app.uid);
        }
    }
    // Merges the stored automatic list with the new finds. With a, b, c, a stored, a, b, d
    // installed, and a and d detected: a stays, b is dropped, c stays because it is not installed,
    // the second a is skipped and d is appended, giving a, c, d.
    QStringList automatic;
    QSet<QString> taken;
    for (const QString& id : repository().getRuAppsAuto()) {
        if (id.isEmpty() || taken.contains(id))
            continue;
        // Only an installed app can be ruled out here; an entry whose app is missing keeps its
        // place.
        if (installedIds.contains(id) && !detectRuApp(ruApps, id))
            continue;
        automatic.append(id);
        taken.insert(id);
    }
    for (const QString& id : std::as_const(detected)) {
        if (!taken.contains(id)) {
            automatic.append(id);
            taken.insert(id);
        }
    }

    auto stored = repository().setRuAppsAuto(automatic);
    co_await std::move(stored);
    // Carries uids for the apps detected in this run only; a kept entry that is not installed has
    // none.
    auto reconciled = _reconciler.reconcile(uids);
    co_await std::move(reconciled);
    publishStored(repository().getEffectiveRuApps());
    // Counts the effective list just published, with the user's additions and removals applied, so
    // it can differ from the size of `automatic`.
    co_return int(state().size());
}

QCoro::Task<void> RuAppsBypassNotifier::addApp(QString packageName, qint64 uid)
{
    // Passed without a move because the name is needed again as the key of the uid map.
    auto stored = repository().addRuApp(packageName);
    co_await std::move(stored);
    auto reconciled = _reconciler.reconcile({{packageName, uid}});
    co_await std::move(reconciled);
    publishStored(repository().getEffectiveRuApps());
}

QCoro::Task<void> RuAppsBypassNotifier::removeApp(QString packageName)
{
    auto stored = repository().removeRuApp(std::move(packageName));
    co_await std::move(stored);
    auto reconciled = _reconciler.reconcile();
    co_await std::move(reconciled);
    // Removal is a stored list of its own, so the effective list is read again rather than edited
    // in place.
    publishStored(repository().getEffectiveRuApps());
}

} // namespace orbvane
