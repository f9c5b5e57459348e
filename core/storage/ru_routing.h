#pragma once

#include "core/models/app_route_rule.h"
#include "core/storage/preference_key.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace orbvane {

class PreferenceStore;

// The Russian route: where Russian domains and apps go, the lists that say
// which they are (the account server's, plus the user's additions and
// removals), and the per-app rules, the user's and those this route makes.
// All keys are global.
class RuRouting {
public:
    explicit RuRouting(PreferenceStore& preferences);
    RuRouting(const RuRouting&) = delete;
    RuRouting& operator=(const RuRouting&) = delete;

    QString getRuRouteTarget();
    QCoro::Task<void> setRuRouteTarget(QString target);
    QStringList getRuDomainsServer();
    QCoro::Task<void> setRuDomainsServer(QStringList domains);
    QStringList getRuDomainsAdded();
    QStringList getRuDomainsRemoved();
    QCoro::Task<void> addRuDomain(QString domain);
    QCoro::Task<void> removeRuDomain(QString domain);
    QStringList getEffectiveRuDomains();
    bool getRuWideDomains();
    QCoro::Task<void> setRuWideDomains(bool value);
    QStringList getRuAppsAuto();
    QCoro::Task<void> setRuAppsAuto(QStringList apps);
    QStringList getRuAppsAdded();
    QStringList getRuAppsRemoved();
    QCoro::Task<void> addRuApp(QString packageName);
    QCoro::Task<void> removeRuApp(QString packageName);
    QStringList getEffectiveRuApps();
    QStringList getRuRuleApplied();
    // Makes the rules of the Russian apps follow `target` (a direct target
    // or a server id among `serverIds`); rules it made earlier go when the
    // target is automatic or a group. Returns the saved rules.
    QCoro::Task<QList<AppRouteRule>> reconcileRuAppRules(QString target, QSet<QString> serverIds,
                                                         QHash<QString, qint64> uidFor);

    // Stored rules that cannot be read throw FormatError: a damaged list is
    // never silently replaced.
    QList<AppRouteRule> getRules();
    QCoro::Task<void> saveRules(QList<AppRouteRule> rules);
    QCoro::Task<QList<AppRouteRule>> upsertRule(AppRouteRule rule);
    QCoro::Task<QList<AppRouteRule>> removeRule(QString packageName);

private:
    using ListKey = PreferenceKey<QStringList>;

    QCoro::Task<void> moveBetweenLists(ListKey into, ListKey outOf, QString entry, bool normalise);

    PreferenceStore& _preferences;
};

} // namespace orbvane
