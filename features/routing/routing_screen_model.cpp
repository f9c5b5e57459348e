/*
 * Combines the installed applications, the routing rules and the server list into the rows of the
 * per-app page, and stores what the user chooses. The query and the system-apps flag live in the
 * container's memory struct rather than here, so a new model starts with the kept values. A change
 * in the loader, the rules or the servers leads to rebuild(), which publishes a complete view.
 * Choices travel as string keys: ruleKey() turns a rule into a key, and choose() turns a key back
 * into a rule.
 */
#include "features/routing/routing_screen_model.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/models/server.h"
#include "core/routing/routing_rules_notifier.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_controller.h"
#include "features/container/app_container.h"
#include "features/routing/installed_apps_loader.h"
#include "features/routing/routing_screen_memory.h"

#include <QSet>

#include <algorithm>

namespace orbvane {
namespace {

const QString kDefaultChoice = QStringLiteral("default");
const QString kDirectChoice = QStringLiteral("direct");
const QString kBlockChoice = QStringLiteral("block");
// The prefix keeps server ids apart from the fixed keys: a server whose id is "direct" becomes
// "srv:direct".
const QString kServerChoicePrefix = QStringLiteral("srv:");

ServerList routableServers(ServersNotifier& servers)
{
    try {
        return servers.state();
    } catch (const std::exception&) {
        // An unreadable server list offers no server entries.
        return {};
    }
}

} // namespace

RoutingScreenModel::RoutingScreenModel(AppContainer& container, AppLocalizations texts, QObject* parent)
    : ValueNotifier({}, parent), _container(container), _texts(std::move(texts)),
      _memory(container.routingScreenMemory()), _apps(new InstalledAppsLoader(container.graph().vpnChannel(), this))
{
    connect(_apps, &NotifierBase::changed, this, &RoutingScreenModel::rebuild);
    connect(&container.graph().routingRules(), &NotifierBase::changed, this, &RoutingScreenModel::rebuild);
    connect(&container.core().serverList(), &NotifierBase::changed, this, &RoutingScreenModel::rebuild);
    rebuild();
}

RoutingScreenModel::~RoutingScreenModel() = default;

// A server rule for id "a1" gives "srv:a1". No rule, a rule to use the default, and a server rule
// without an id all give "default".
QString RoutingScreenModel::ruleKey(const std::optional<AppRouteRule>& rule)
{
    if (!rule)
        return kDefaultChoice;
    switch (rule->target) {
    case RouteTarget::server:
        return rule->serverId ? kServerChoicePrefix + *rule->serverId : kDefaultChoice;
    case RouteTarget::direct:
        return kDirectChoice;
    case RouteTarget::block:
        return kBlockChoice;
    case RouteTarget::useDefault:
        break;
    }
    return kDefaultChoice;
}

QCoro::Task<void> RoutingScreenModel::open()
{
    return _apps->load(_memory.includeSystem);
}

void RoutingScreenModel::setQuery(const QString& query)
{
    // Text equal to the kept query needs no new filtering and sorting. The query is kept as typed;
    // only rebuild() lowers its case.
    if (query == _memory.query)
        return;
    _memory.query = query;
    rebuild();
}

QCoro::Task<void> RoutingScreenModel::toggleIncludeSystem()
{
    // The flag changes before the load that uses it. No rebuild is called here: the view picks up
    // the new flag when the loader reports its change.
    _memory.includeSystem = !_memory.includeSystem;
    return _apps->load(_memory.includeSystem);
}

// The parameters are taken by value because the coroutine uses them after suspending, when the
// caller's own strings may be gone. VALUE has to be one of the keys offered in a row's items.
QCoro::Task<void> RoutingScreenModel::choose(QString packageName, qint64 uid, std::optional<QString> value)
{
    if (!value)
        co_return;
    // Only the container from here: the page may close while this runs.
    AppContainer& container = _container;
    // The default is expressed by having no rule, so choosing it deletes the entry instead of
    // storing one.
    if (*value == kDefaultChoice) {
        auto removing = container.graph().routingRules().remove(packageName);
        co_await std::move(removing);
    } else {
        AppRouteRule rule{.packageName = packageName, .uid = uid};
        if (*value == kDirectChoice) {
            rule.target = RouteTarget::direct;
        } else if (*value == kBlockChoice) {
            rule.target = RouteTarget::block;
        } else {
            rule.target = RouteTarget::server;
            // Cuts off the four characters of the prefix: "srv:a1" gives "a1".
            rule.serverId = value->mid(kServerChoicePrefix.size());
        }
        auto storing = container.graph().routingRules().upsert(std::move(rule));
        co_await std::move(storing);
    }
    // Comes after the rule is stored, so that the re-apply works with the new choice. If storing
    // throws, this is not reached.
    auto reapplying = container.graph().vpnController().reapplyIfActive();
    co_await std::move(reapplying);
}

void RoutingScreenModel::rebuild()
{
    RoutingScreenView view;
    view.includeSystem = _memory.includeSystem;
    view.query = _memory.query;
    const InstalledAppsState& apps = _apps->state();
    // Tested before the error, so a reload shows as loading even if the state still holds an
    // error. Both early views go out without rows.
    if (apps.loading) {
        view.body = RoutingScreenView::Body::loading;
        view.text = _texts.routingAnalyzingApps();
        publish(std::move(view));
        return;
    }
    if (apps.error) {
        view.body = RoutingScreenView::Body::error;
        view.text = _texts.routingLoadFailed(*apps.error);
        publish(std::move(view));
        return;
    }

    const QString lowerQuery = _memory.query.toLower();
    QList<InstalledApp> shown;
    for (const InstalledApp& app : apps.apps) {
        if (InstalledAppsLoader::matches(app, lowerQuery))
            shown.append(app);
    }
    const QList<AppRouteRule>& rules = _container.graph().routingRules().state();
    QSet<QString> pinned;
    for (const AppRouteRule& rule : rules) {
        if (rule.target == RouteTarget::direct || rule.target == RouteTarget::block)
            pinned.insert(rule.packageName);
    }
    // Applications with a direct or block rule come first, then names compare without case: a
    // blocked "Zed" stands before an unruled "Alpha". A server rule does not lift an application.
    // The stable sort keeps the loader's order for equal names.
    std::stable_sort(shown.begin(), shown.end(), [&pinned](const InstalledApp& a, const InstalledApp& b) {
        const bool aPinned = pinned.contains(a.packageName);
        const bool bPinned = pinned.contains(b.packageName);
        if (aPinned != bPinned)
            return aPinned;
        return a.appName.toLower() < b.appName.toLower();
    });

    // The list is the same for every row, so it is built once; Qt's implicit sharing makes the
    // copy in each row cheap.
    QList<RoutingChoice> items{{kDefaultChoice, _texts.routingMain()},
                               {kDirectChoice, _texts.routingDirect()},
                               {kBlockChoice, _texts.routingBlock()}};
    for (const Server& server : routableServers(_container.core().serverList()))
        items.append({kServerChoicePrefix + serverId(server), serverName(server)});

    for (const InstalledApp& app : shown) {
        RoutingAppRow row{.packageName = app.packageName,
                          .appName = app.appName,
                          .subtitle = app.packageName + QStringLiteral(" • UID ") + QString::number(app.uid),
                          .uid = app.uid,
                          .items = items};
        // The first rule with this package name decides the row, should there be more than one.
        const auto rule = std::find_if(rules.begin(), rules.end(), [&app](const AppRouteRule& candidate) {
            return candidate.packageName == app.packageName;
        });
        const QString key = ruleKey(rule == rules.end() ? std::nullopt : std::optional(*rule));
        const bool offered = std::any_of(items.begin(), items.end(),
                                         [&key](const RoutingChoice& choice) { return choice.value == key; });
        // A rule can name a server that is no longer in the list. Its key then matches no entry,
        // so the row's value is left unset and the stored rule stays as it is.
        if (offered)
            row.value = key;
        view.rows.append(std::move(row));
    }
    // Covers both a device list with no applications and a query that matches none of them.
    if (view.rows.isEmpty()) {
        view.body = RoutingScreenView::Body::empty;
        view.text = _texts.routingNothingFound();
    } else {
        view.body = RoutingScreenView::Body::list;
    }
    publish(std::move(view));
}

} // namespace orbvane
