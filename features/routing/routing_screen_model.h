#pragma once

#include "core/models/app_route_rule.h"
#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace orbvane {

class InstalledAppsLoader;
class RoutingRulesNotifier;
class ServersNotifier;
class VpnController;
class VpnPlatformChannel;
struct RoutingScreenMemory;

// One entry of an application's route drop-down: "default", "direct",
// "block" or "srv:" + a server id, and what it is called.
struct RoutingChoice {
    QString value;
    QString label;

    friend bool operator==(const RoutingChoice&, const RoutingChoice&) = default;
};

// One application row of the per-app routing page.
struct RoutingAppRow {
    QString packageName;
    QString appName;
    // The package name, " • UID " and the uid.
    QString subtitle;
    qint64 uid = 0;
    // The drop-down's selected value: none when the rule names a server
    // that is gone.
    std::optional<QString> value{};
    QList<RoutingChoice> items{};

    friend bool operator==(const RoutingAppRow&, const RoutingAppRow&) = default;
};

// What the per-app routing page shows.
struct RoutingScreenView {
    enum class Body { loading, error, empty, list };

    Body body = Body::loading;
    // The spinner's words, the failure's row or "Nothing found"; empty with
    // a list.
    QString text{};
    QList<RoutingAppRow> rows{};
    // The eye: open while system applications are asked for.
    bool includeSystem = false;
    // The kept query (the field itself starts empty on each visit).
    QString query{};

    friend bool operator==(const RoutingScreenView&, const RoutingScreenView&) = default;
};

// What the per-app routing page's model reads and drives: the runner's
// channel it asks for the applications, the rules and the servers it
// offers, the controller that re-applies a running tunnel and the query
// and system-app flag kept for the run.
struct RoutingScreenModelDeps {
    VpnPlatformChannel& vpnChannel;
    RoutingRulesNotifier& routingRules;
    ServersNotifier& serverList;
    VpnController& vpn;
    RoutingScreenMemory& memory;
};

// The logic of the per-app routing page: the runner's applications,
// filtered by the kept query (name or package name, lower-cased), those
// with a direct or block rule first and each part by lower-cased name, each
// with the drop-down of where its traffic goes. A choice stores or removes
// the application's rule and then re-applies a running tunnel. The query
// and the system-app flag outlive the page: they are kept for the run.
// Lives on the event loop.
class RoutingScreenModel : public ValueNotifier<RoutingScreenView> {
public:
    RoutingScreenModel(RoutingScreenModelDeps deps, AppLocalizations texts, QObject* parent = nullptr);
    ~RoutingScreenModel() override;

    // The drop-down value of RULE (or of no rule).
    static QString ruleKey(const std::optional<AppRouteRule>& rule);

    // The page opened: asks for the applications.
    QCoro::Task<void> open();
    void setQuery(const QString& query);
    // The eye: flips the flag and asks again with it.
    QCoro::Task<void> toggleIncludeSystem();
    // The drop-down of PACKAGENAME (its uid UID) chose VALUE: "default"
    // removes the rule, any other value writes one (even the value already
    // selected); then a running tunnel is re-applied. None does nothing.
    QCoro::Task<void> choose(QString packageName, qint64 uid, std::optional<QString> value);

private:
    void rebuild();

    RoutingScreenModelDeps _deps;
    AppLocalizations _texts;
    InstalledAppsLoader* _apps;
};

} // namespace orbvane
