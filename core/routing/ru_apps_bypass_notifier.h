#pragma once

#include "core/routing/routing_state_notifier.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

namespace orbvane {

class BillingApiService;
class RuAppRulesReconciler;
class VpnPlatformChannel;

// The effective Russian-app list: the apps found among the installed ones,
// plus the user's additions, minus the user's removals.
class RuAppsBypassNotifier : public RoutingStateNotifier<QStringList> {
public:
    RuAppsBypassNotifier(RoutingRepository& repository, BillingApiService& billing, VpnPlatformChannel& channel,
                         RuAppRulesReconciler& reconciler, QObject* parent = nullptr);

    // Finds the Russian apps among the installed ones (the account's list
    // tells which they are; without it none counts) and stores them as the
    // automatic list: earlier entries stay in order unless their app is
    // installed and no longer counts, an uninstalled one stays; new finds
    // follow. Then reconciles the rules and publishes. Returns the size of
    // the new list, or -1 when the installed apps cannot be read (nothing
    // changes then).
    QCoro::Task<int> recompute();
    // Into the user's additions (out of the removals), with the app's uid
    // for its rule.
    QCoro::Task<void> addApp(QString packageName, qint64 uid);
    // Into the user's removals (out of the additions).
    QCoro::Task<void> removeApp(QString packageName);

private:
    QCoro::Task<QSet<QString>> accountRuApps();

    BillingApiService& _billing;
    VpnPlatformChannel& _channel;
    RuAppRulesReconciler& _reconciler;
};

} // namespace orbvane
