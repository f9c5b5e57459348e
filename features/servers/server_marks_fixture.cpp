/*
 * Turns a JSON object of server marks into stored state. The "managed" and "russian" ids go
 * through the routing repository, while the groups and the "mine" ids are written straight to the
 * preferences. Each write is awaited before the next begins, and the container's notifiers are
 * refreshed last, after everything they have to show is stored. Each section may be absent, and an
 * error in a later section leaves the earlier ones stored.
 */
#include "features/servers/server_marks_fixture.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/format_error.h"
#include "features/container/app_container.h"
#include "features/screens/fixture_scope.h"

namespace orbvane {
namespace {

// Reads one list of ids in the order given. An absent key gives an empty list, but a present key
// with the wrong type throws, so a mistyped fixture does not pass as an empty one.
QStringList fixtureIds(const nlohmann::ordered_json& marks, const char* key)
{
    QStringList ids;
    const auto found = marks.find(key);
    if (found == marks.end())
        return ids;
    if (!found->is_array())
        throw FormatError(QStringLiteral("\"%1\" is not a list of server ids").arg(QLatin1String(key)));
    for (const auto& id : *found) {
        if (!id.is_string())
            throw FormatError(QStringLiteral("\"%1\" holds something other than a server id").arg(QLatin1String(key)));
        ids.append(QString::fromStdString(id.get<std::string>()));
    }
    return ids;
}

} // namespace

QCoro::Task<void> seedServerMarks(FixtureScope& scope, nlohmann::ordered_json marks)
{
    if (!marks.is_object())
        throw FormatError(QStringLiteral("the value is not an object"));
    RoutingRepository& routing = scope.core.routing();
    for (const QString& id : fixtureIds(marks, "managed")) {
        auto adding = routing.addManagedServerId(id);
        co_await std::move(adding);
    }
    for (const QString& id : fixtureIds(marks, "russian")) {
        auto adding = routing.addRuServerId(id);
        co_await std::move(adding);
    }
    const auto groups = marks.find("groups");
    if (groups != marks.end()) {
        if (!groups->is_object())
            throw FormatError(QStringLiteral("\"groups\" is not an object of server id to group name"));
        // Checks each name before anything of this section is written, so one bad entry keeps the
        // whole map out of the preferences.
        for (const auto& [id, name] : groups->items()) {
            if (!name.is_string())
                throw FormatError(QStringLiteral("the group of %1 is not a text").arg(QString::fromStdString(id)));
        }
        // The map is stored as one JSON text under a single key, replacing the earlier value; the
        // ordered type keeps the fixture's key order.
        auto storing =
            scope.core.preferences().setValue(prefkeys::kServerGroups, QString::fromStdString(groups->dump()));
        co_await std::move(storing);
    }
    // Presence is tested here because fixtureIds() returns the same empty list for an absent key:
    // without "mine" the stored list stays as it is, while "mine": [] overwrites it with an empty
    // one.
    if (marks.contains("mine")) {
        auto storing = scope.core.preferences().setValue(prefkeys::kSelfServerMyServerIds, fixtureIds(marks, "mine"));
        co_await std::move(storing);
    }
    // Seeded once the container exists, so its notifiers show the marks.
    if (AppContainer* container = scope.container) {
        container->graph().managedServerIds().rebuild();
        container->graph().ruServerIds().rebuild();
        container->graph().serverGroups().rebuild();
        container->core().myServerIds().reload();
    }
}

} // namespace orbvane
