/*
 * Puts the home screen into a state described by a fixture's JSON. Each seed function checks its
 * section's value, throws FormatError for a wrong type, and then either stores the value through a
 * repository or gives a notifier its answer. Registration ties the section names to these
 * functions in the container phase, as they all work on the scope's container. The update, message
 * and admin helpers are separate so that other code can set the same states without JSON.
 */
#include "features/home/home_fixture_sections.h"

#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/network/update_check_notifier.h"
#include "core/routing/home_lan_subnets_notifier.h"
#include "core/routing/home_route_server_id_notifier.h"
#include "core/storage/routing_repository.h"
#include "core/storage/self_server_repository.h"
#include "core/util/format_error.h"
#include "features/container/app_container.h"
#include "features/home/system_message_notifier.h"
#include "features/screens/fixture_scope.h"
#include "features/screens/screen_fixture.h"

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;

// SECTION serves the error text alone. JSON null is not a string either, so a missing key read as
// null is rejected here too.
QString textOf(const Json& value, const char* section)
{
    if (!value.is_string())
        throw FormatError(QStringLiteral("%1 is not text").arg(QLatin1String(section)));
    return QString::fromStdString(value.get<std::string>());
}

// JSON null stores "no owner"; anything else has to be text. VALUE is taken by copy, so it lives
// in the coroutine's frame across the await.
QCoro::Task<void> seedOwner(FixtureScope& scope, Json value)
{
    std::optional<QString> owner;
    if (!value.is_null())
        owner = textOf(value, "owner");
    auto storing = scope.container->core().routing().setVpnOwnerSlot(owner);
    co_await std::move(storing);
}

// {"server": ID, "subnet": CIDR}: the own server the home network goes
// through, and that network; or just the server's ID.
QCoro::Task<void> seedHomeRoute(FixtureScope& scope, Json value)
{
    if (!value.is_object() && !value.is_string())
        throw FormatError(QStringLiteral("homeRoute is neither an object nor a server id"));
    // value() may be called on an object alone, hence the test for a string first. A missing
    // "server" comes back as null, which textOf turns into a FormatError.
    const QString server = value.is_string() ? textOf(value, "homeRoute")
                                             : textOf(value.value("server", Json()), "homeRoute's \"server\"");
    AppContainer& container = *scope.container;
    SelfServerRepository repository(container.core().preferences(), container.core().keychain());
    auto routing = repository.setHomeRouteServerId(server);
    co_await std::move(routing);
    // The subnet is stored under the server's id. The plain id form writes no subnet, so the
    // dual-route badge stays hidden unless one is already stored for that server.
    if (value.is_object()) {
        const QString subnet = textOf(value.value("subnet", Json()), "homeRoute's \"subnet\"");
        auto network = repository.setLanSubnet(server, subnet);
        co_await std::move(network);
    }
    // The writes went through a repository local to this function, so the container's notifiers
    // are told to read again, after both values are stored.
    container.core().homeRouteServerId().reload();
    container.core().homeLanSubnets().reload();
}

QCoro::Task<void> seedAdmin(FixtureScope& scope, Json value)
{
    if (!value.is_boolean())
        throw FormatError(QStringLiteral("admin is not true or false"));
    auto answering = answerAdmin(*scope.container, value.get<bool>());
    co_await std::move(answering);
}

QCoro::Task<void> seedUpdate(FixtureScope& scope, Json value)
{
    scope.container->graph().updateCheck().answer(fixtureUpdateCheck(textOf(value, "update")));
    // The co_return makes this a coroutine; the answer is already in place when the task ends.
    co_return;
}

QCoro::Task<void> seedSystemMessage(FixtureScope& scope, Json value)
{
    scope.container->systemMessage().answer(fixtureSystemMessage(textOf(value, "systemMessage")));
    co_return;
}

} // namespace

UpdateCheck fixtureUpdateCheck(QString spec)
{
    UpdateInfo info;
    // "2.1:beta" loses its last 5 characters, the length of ":beta", and becomes version "2.1"
    // with beta set. The check for emptiness follows the cut, so ":beta" alone throws as well.
    if (spec.endsWith(QLatin1String(":beta"))) {
        info.beta = true;
        spec.chop(5);
    }
    if (spec.isEmpty())
        throw FormatError(QStringLiteral("the update names no version"));
    info.versionName = spec;
    return UpdateCheck{.hasUpdate = true, .info = info};
}

SystemMessage fixtureSystemMessage(const QString& text)
{
    SystemMessage message;
    message.active = true;
    message.text = text;
    message.id = 1;
    return message;
}

// Loads the present record first so that its other fields survive and isAdmin alone changes. APP
// is used after the await, so it must outlive the task.
QCoro::Task<void> answerAdmin(AppContainer& app, bool admin)
{
    std::optional<BillingAccount> record;
    try {
        auto loading = app.accounts().activeAccount().future();
        record = co_await std::move(loading);
    } catch (const std::exception&) {
        // No record yet: the administrator gets one of its own.
    }
    if (!record)
        record = BillingAccount{};
    record->isAdmin = admin;
    // The slot id is read after the await, so the record goes to the slot active at this moment.
    app.accounts().answerAccount(app.accounts().activeSlotId().state(), record);
}

void registerHomeFixtureSections()
{
    const QList<FixtureSection> sections{
        {QStringLiteral("owner"), FixturePhase::container, seedOwner},
        {QStringLiteral("admin"), FixturePhase::container, seedAdmin},
        {QStringLiteral("homeRoute"), FixturePhase::container, seedHomeRoute},
        {QStringLiteral("update"), FixturePhase::container, seedUpdate},
        {QStringLiteral("systemMessage"), FixturePhase::container, seedSystemMessage},
    };
    // Names already registered are skipped, which makes a second call harmless. One snapshot is
    // enough because the names in the list above differ from each other.
    const QStringList known = ScreenFixture::sectionNames();
    for (const FixtureSection& section : sections) {
        if (!known.contains(section.name))
            ScreenFixture::registerSection(section);
    }
}

} // namespace orbvane
