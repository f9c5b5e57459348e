/*
 * Decides where Russian domains and apps are routed and turns that decision into per-app route
 * rules. The lists are layered: a base list plus added entries, minus removed ones, and a removal
 * wins over both. reconcileRuAppRules takes the effective apps, rewrites the shared rule list and
 * records which packages it made rules for, so that its next run can withdraw them. The rule list
 * is one JSON text, read, changed and written back as a whole.
 */
#include "core/storage/ru_routing.h"

#include "core/routing/app_classification.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/util/format_error.h"
#include "core/util/json_text.h"

#include <vector>

namespace orbvane {

using namespace prefkeys;
using Json = nlohmann::ordered_json;

namespace {

// Both sides of a domain comparison go through this, so " Example.RU " and "example.ru" count as
// one entry.
QString normDomain(const QString& domain)
{
    return domain.trimmed().toLower();
}

// Entries in order without duplicates (and, normalised, without empties).
QStringList orderedSet(const QStringList& entries, bool normalise)
{
    // The first occurrence keeps its place. Normalised, {" A.ru", "b.ru", "a.ru", ""} becomes
    // {"a.ru", "b.ru"}; otherwise values are compared exactly as stored.
    QStringList result;
    QSet<QString> seen;
    for (const auto& entry : entries) {
        const auto value = normalise ? normDomain(entry) : entry;
        if (normalise && value.isEmpty())
            continue;
        if (!seen.contains(value)) {
            seen.insert(value);
            result.append(value);
        }
    }
    return result;
}

QList<AppRouteRule> decodeRules(const QString& text)
{
    const auto json = parseJson(text);
    if (!json || !json->is_array())
        throw FormatError(QStringLiteral("stored per-app route rules are not a JSON array"));
    QList<AppRouteRule> rules;
    try {
        for (const auto& element : *json)
            rules.append(AppRouteRule::fromJson(element));
    } catch (const std::exception& e) {
        // One unreadable element rejects the whole list, so a later save cannot write back a list
        // that lacks it.
        throw FormatError(QStringLiteral("stored per-app route rule cannot be read: ") + QString::fromUtf8(e.what()));
    }
    return rules;
}

QString encodeRules(const QList<AppRouteRule>& rules)
{
    auto array = Json::array();
    for (const auto& rule : rules)
        array.push_back(rule.toJson());
    return fromStd(array.dump());
}

void dropRulesOf(QList<AppRouteRule>& rules, const QString& packageName)
{
    rules.removeIf([&](const AppRouteRule& r) { return r.packageName == packageName; });
}

} // namespace

RuRouting::RuRouting(PreferenceStore& preferences) : _preferences(preferences) {}

// --- Russian route target, domains and apps ------------------------------------------------

QString RuRouting::getRuRouteTarget()
{
    if (auto target = _preferences.value(kRuRouteTarget))
        return *target;
    // Without a stored target the answer comes from the route mode, then from the bypass switch. A
    // mode other than the three below falls through: "other" with the switch stored as false gives
    // "__auto_foreign__".
    if (const auto mode = _preferences.value(kRussiaRouteMode)) {
        if (*mode == QLatin1String("direct"))
            return QStringLiteral("__direct__");
        if (*mode == QLatin1String("foreignVpn"))
            return QStringLiteral("__auto_foreign__");
        if (*mode == QLatin1String("russiaVpn"))
            return QStringLiteral("__auto_ru__");
    }
    if (const auto bypass = _preferences.value(kBypassRussia))
        return *bypass ? QStringLiteral("__direct__") : QStringLiteral("__auto_foreign__");
    return QStringLiteral("__direct__");
}

QCoro::Task<void> RuRouting::setRuRouteTarget(QString target)
{
    return _preferences.setValue(kRuRouteTarget, target);
}

QStringList RuRouting::getRuDomainsServer()
{
    // Presence decides, not content: a stored empty list is returned as it is, without falling
    // back to kRuDomains.
    if (auto domains = _preferences.value(kRuDomainsServer))
        return *domains;
    return _preferences.value(kRuDomains);
}

QCoro::Task<void> RuRouting::setRuDomainsServer(QStringList domains)
{
    QStringList cleaned;
    for (const auto& domain : domains) {
        const auto normalised = normDomain(domain);
        if (!normalised.isEmpty())
            cleaned.append(normalised);
    }
    return _preferences.setValue(kRuDomainsServer, cleaned);
}

QStringList RuRouting::getRuDomainsAdded()
{
    return _preferences.value(kRuDomainsAdded);
}

QStringList RuRouting::getRuDomainsRemoved()
{
    return _preferences.value(kRuDomainsRemoved);
}

QCoro::Task<void> RuRouting::moveBetweenLists(ListKey into, ListKey outOf, QString entry, bool normalise)
{
    const auto value = normalise ? normDomain(entry) : entry;
    if (value.isEmpty())
        co_return;
    auto target = orderedSet(_preferences.value(into), normalise);
    auto source = orderedSet(_preferences.value(outOf), normalise);
    if (!target.contains(value))
        target.append(value);
    // A removal left behind would go on hiding an added entry. With added {"a.ru"} and removed
    // {"b.ru"}, adding "B.ru" gives added {"a.ru", "b.ru"} and an empty removed list.
    source.removeAll(value);
    const auto addedFirst = &into == &kRuDomainsAdded || &into == &kRuAppsAdded;
    std::vector<QCoro::Task<void>> writes;
    if (addedFirst) {
        writes.push_back(_preferences.setValue(into, target));
        writes.push_back(_preferences.setValue(outOf, source));
    } else {
        writes.push_back(_preferences.setValue(outOf, source));
        writes.push_back(_preferences.setValue(into, target));
    }
    for (auto& write : writes)
        co_await std::move(write);
}

QCoro::Task<void> RuRouting::addRuDomain(QString domain)
{
    return moveBetweenLists(kRuDomainsAdded, kRuDomainsRemoved, domain, true);
}

QCoro::Task<void> RuRouting::removeRuDomain(QString domain)
{
    return moveBetweenLists(kRuDomainsRemoved, kRuDomainsAdded, domain, true);
}

QStringList RuRouting::getEffectiveRuDomains()
{
    QSet<QString> removed;
    for (const auto& domain : getRuDomainsRemoved())
        removed.insert(normDomain(domain));
    // Server entries come first, then the additions. Server {"A.ru", "b.ru"}, added {"b.ru",
    // "c.ru"} and removed {"a.ru"} give {"b.ru", "c.ru"}.
    QStringList effective;
    for (const auto& domain : getRuDomainsServer() + getRuDomainsAdded()) {
        const auto normalised = normDomain(domain);
        if (!normalised.isEmpty() && !removed.contains(normalised) && !effective.contains(normalised))
            effective.append(normalised);
    }
    return effective;
}

bool RuRouting::getRuWideDomains()
{
    return _preferences.value(kRuWideDomains);
}

QCoro::Task<void> RuRouting::setRuWideDomains(bool value)
{
    return _preferences.setValue(kRuWideDomains, value);
}

QStringList RuRouting::getRuAppsAuto()
{
    if (auto apps = _preferences.value(kRuAppsAuto))
        return *apps;
    return _preferences.value(kRuBypassPackages);
}

QCoro::Task<void> RuRouting::setRuAppsAuto(QStringList apps)
{
    return _preferences.setValue(kRuAppsAuto, apps);
}

QStringList RuRouting::getRuAppsAdded()
{
    return _preferences.value(kRuAppsAdded);
}

QStringList RuRouting::getRuAppsRemoved()
{
    return _preferences.value(kRuAppsRemoved);
}

QCoro::Task<void> RuRouting::addRuApp(QString packageName)
{
    return moveBetweenLists(kRuAppsAdded, kRuAppsRemoved, packageName, false);
}

QCoro::Task<void> RuRouting::removeRuApp(QString packageName)
{
    return moveBetweenLists(kRuAppsRemoved, kRuAppsAdded, packageName, false);
}

QStringList RuRouting::getEffectiveRuApps()
{
    const auto removedList = getRuAppsRemoved();
    // Both iterators must come from one list object, so the getter's result is held in a local
    // first.
    const QSet<QString> removed(removedList.begin(), removedList.end());
    QStringList effective;
    for (const auto& app : getRuAppsAuto() + getRuAppsAdded()) {
        if (!app.isEmpty() && !removed.contains(app) && !effective.contains(app))
            effective.append(app);
    }
    return effective;
}

QStringList RuRouting::getRuRuleApplied()
{
    return _preferences.value(kRuRuleApplied);
}

// --- per-app rules ---------------------------------------------------------------------

QList<AppRouteRule> RuRouting::getRules()
{
    const auto text = _preferences.value(kRules);
    if (text.isEmpty())
        return {};
    return decodeRules(text);
}

QCoro::Task<void> RuRouting::saveRules(QList<AppRouteRule> rules)
{
    return _preferences.setValue(kRules, encodeRules(rules));
}

QCoro::Task<QList<AppRouteRule>> RuRouting::upsertRule(AppRouteRule rule)
{
    // Stored rules that cannot be read throw here, before anything is written. A replaced rule
    // moves to the end of the list.
    auto rules = getRules();
    dropRulesOf(rules, rule.packageName);
    rules.append(rule);
    co_await saveRules(rules);
    co_return rules;
}

QCoro::Task<QList<AppRouteRule>> RuRouting::removeRule(QString packageName)
{
    auto rules = getRules();
    dropRulesOf(rules, packageName);
    co_await saveRules(rules);
    co_return rules;
}

QCoro::Task<QList<AppRouteRule>> RuRouting::reconcileRuAppRules(QString target, QSet<QString> serverIds,
                                                                QHash<QString, qint64> uidFor)
{
    // Browsers and home LAN clients get no rule here even when listed as Russian; one marked by an
    // earlier run loses its rule below.
    QStringList eligible;
    for (const auto& app : getEffectiveRuApps()) {
        if (!isBrowser(app) && !isHomeLanClient(app))
            eligible.append(app);
    }
    const auto appliedList = getRuRuleApplied();
    const QSet<QString> applied(appliedList.begin(), appliedList.end());
    auto rules = getRules();

    // Marks are kept by package name, not by rule, so whatever rule a marked package has now goes
    // once the app is no longer eligible.
    for (const auto& app : applied) {
        if (!eligible.contains(app))
            dropRulesOf(rules, app);
    }
    QStringList nowApplied;
    for (const auto& app : eligible) {
        AppRouteRule rule{.packageName = app, .uid = uidFor.value(app, 0), .target = RouteTarget::direct};
        if (target == QLatin1String("__direct__")) {
            rule.target = RouteTarget::direct;
        } else if (serverIds.contains(target)) {
            rule.target = RouteTarget::server;
            rule.serverId = target;
        } else {
            // For any other target no rule is made, and an unmarked app keeps the one it has. With
            // a and b marked, b and c eligible and the target "__auto_ru__", the rules of a and b
            // go, that of c stays and the marks become empty.
            if (applied.contains(app))
                dropRulesOf(rules, app);
            continue;
        }
        // A rule the user set for this app is replaced too, and the app becomes marked.
        dropRulesOf(rules, app);
        rules.append(rule);
        nowApplied.append(app);
    }
    // Rules and marks belong together: without its mark, a rule made here would not be withdrawn
    // by a later run under an automatic target. Both setValue calls are made before this function
    // first waits.
    auto saved = saveRules(rules);
    auto marked = _preferences.setValue(kRuRuleApplied, nowApplied);
    co_await std::move(saved);
    co_await std::move(marked);
    co_return rules;
}

} // namespace orbvane
