#include "features/myserver/my_server_fixture_sections.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/routing/home_lan_subnets_notifier.h"
#include "core/routing/internet_route_server_ids_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/self_server_repository.h"
#include "core/util/format_error.h"
#include "features/container/app_container.h"
#include "features/myserver/fixture_vless_server_port.h"
#include "features/myserver/fixture_wg_server_port.h"
#include "features/myserver/own_server_ports.h"
#include "features/screens/fixture_scope.h"
#include "features/screens/screen_fixture.h"

namespace orbvane {
namespace {

using MyServerJson = nlohmann::ordered_json;

AppContainer& myServerContainerOf(FixtureScope& scope)
{
    // The scope's container can be unset, so it is tested here before the dereference; a section
    // run too early gets a readable error.
    if (!scope.container)
        throw FormatError(QStringLiteral("the section needs the container"));
    return *scope.container;
}

QString fixtureTextAt(const MyServerJson& value, const QString& what)
{
    // Tested before get(), which would otherwise throw the JSON library's own type error without
    // naming the value at fault.
    if (!value.is_string())
        throw FormatError(QStringLiteral("%1 is not text").arg(what));
    return QString::fromStdString(value.get<std::string>());
}

std::optional<QString> optionalFixtureTextAt(const MyServerJson& object, const char* key)
{
    const auto found = object.find(key);
    // A missing key and an explicit null both mean no value. An empty string does count as a
    // value, and any other type throws.
    if (found == object.end() || found->is_null())
        return std::nullopt;
    return fixtureTextAt(*found, QStringLiteral("\"%1\"").arg(QLatin1String(key)));
}

bool fixtureFlagAt(const MyServerJson& value, const QString& what)
{
    // Nothing is converted: 0, 1 and "true" are refused just as an object would be.
    if (!value.is_boolean())
        throw FormatError(QStringLiteral("%1 is not true or false").arg(what));
    return value.get<bool>();
}

// Keeps the order and the duplicates as written, and an empty array gives an empty list. One entry
// that is not text refuses the whole list, so the callers store nothing from it.
QStringList fixtureIdsOf(const MyServerJson& value, const QString& what)
{
    if (!value.is_array())
        throw FormatError(QStringLiteral("%1 is not a list of server ids").arg(what));
    QStringList ids;
    for (const MyServerJson& id : value)
        ids.append(fixtureTextAt(id, what + QStringLiteral("'s entry")));
    return ids;
}

SelfServerRunState runStateNamed(const QString& name)
{
    using R = SelfServerRunState;
    // The names come from selfServerRunStateName, so the fixture's spelling follows that function.
    // A new run state has to be added to this list as well, or its name is refused.
    for (const R run : {R::stopped, R::starting, R::running, R::stopping, R::failed}) {
        if (selfServerRunStateName(run) == name)
            return run;
    }
    throw FormatError(QStringLiteral("\"%1\" is not a run state").arg(name));
}

SelfServerError serverErrorNamed(const QString& name)
{
    using E = SelfServerError;
    // Matched the same way as the run states: only the errors listed here can be named in a
    // fixture.
    for (const E error : {E::noHelper, E::portBusy, E::natConflict, E::startFailed, E::keygenFailed}) {
        if (selfServerErrorName(error) == name)
            return error;
    }
    throw FormatError(QStringLiteral("\"%1\" is not a server error").arg(name));
}

// The fields both servers' states share; PARAMS reads "params".
template <typename Params>
OwnServerState<Params> ownServerStateOf(const MyServerJson& value, const char* section)
{
    if (!value.is_object())
        throw FormatError(QStringLiteral("%1 is not an object").arg(QLatin1String(section)));
    // Keys the section leaves out keep the values a fresh state starts with.
    OwnServerState<Params> state;
    // Whatever fromJson throws is turned into a FormatError that carries the section's name, so
    // the message tells which server's "params" was wrong.
    try {
        if (value.contains("params"))
            state.params = Params::fromJson(value["params"]);
    } catch (const std::exception& error) {
        throw FormatError(
            QStringLiteral("%1's params: %2").arg(QLatin1String(section), QString::fromUtf8(error.what())));
    }
    if (const auto run = optionalFixtureTextAt(value, "run"))
        state.run = runStateNamed(*run);
    if (const auto error = optionalFixtureTextAt(value, "error"))
        state.error = serverErrorNamed(*error);
    state.externalHost = optionalFixtureTextAt(value, "externalHost");
    // A server starting or stopping is the controller at work: busy unless
    // the fixture says otherwise.
    state.busy = state.run == SelfServerRunState::starting || state.run == SelfServerRunState::stopping;
    // Read after the derived value so that it wins: "run": "starting" with "busy": false gives a
    // starting server that is not busy.
    if (value.contains("busy"))
        state.busy = fixtureFlagAt(value["busy"], QStringLiteral("\"busy\""));
    if (value.contains("upnp")) {
        const MyServerJson& upnp = value["upnp"];
        if (!upnp.is_object())
            throw FormatError(QStringLiteral("\"upnp\" is not an object"));
        // contains() must come first, since operator[] on a const object needs the key to exist.
        // Without "ok" the result is false.
        state.upnp.ok = upnp.contains("ok") && fixtureFlagAt(upnp["ok"], QStringLiteral("\"ok\""));
        state.upnp.externalIp = optionalFixtureTextAt(upnp, "externalIp");
        state.upnp.gatewayHost = optionalFixtureTextAt(upnp, "gatewayHost");
        state.upnp.message = optionalFixtureTextAt(upnp, "message");
    }
    return state;
}

QCoro::Task<void> seedVless(FixtureScope& scope, MyServerJson value)
{
    // setState receives a whole state, so keys this section omits get their defaults rather than
    // what the port held before.
    vlessStandIn(myServerContainerOf(scope)).setState(ownServerStateOf<SelfServerParams>(value, "vless"));
    co_return;
}

QCoro::Task<void> seedWg(FixtureScope& scope, MyServerJson value)
{
    FixtureWgServerPort& port = wgStandIn(myServerContainerOf(scope));
    port.setState(ownServerStateOf<SelfServerWgParams>(value, "wg"));
    std::optional<QPair<QString, QString>> hint;
    const auto found = value.find("routeHint");
    // Without "routeHint", or with null, the hint stays empty and is still passed on below, which
    // clears an earlier one. An array of one or three entries is refused.
    if (found != value.end() && !found->is_null()) {
        if (!found->is_array() || found->size() != 2)
            throw FormatError(QStringLiteral("\"routeHint\" is not [SUBNET, ADDRESS]"));
        hint = QPair<QString, QString>(fixtureTextAt((*found)[0], QStringLiteral("the route's subnet")),
                                       fixtureTextAt((*found)[1], QStringLiteral("the route's address")));
    }
    port.setRouteHint(hint);
    co_return;
}

QCoro::Task<void> seedAutostart(FixtureScope& scope, MyServerJson value)
{
    vlessStandIn(myServerContainerOf(scope)).setAutostartFlag(fixtureFlagAt(value, QStringLiteral("autostart")));
    co_return;
}

QCoro::Task<void> seedWgAutostart(FixtureScope& scope, MyServerJson value)
{
    wgStandIn(myServerContainerOf(scope)).setAutostartFlag(fixtureFlagAt(value, QStringLiteral("wgAutostart")));
    co_return;
}

QCoro::Task<void> seedMyServerIds(FixtureScope& scope, MyServerJson value)
{
    AppContainer& container = myServerContainerOf(scope);
    auto storing = container.core().preferences().setValue(prefkeys::kSelfServerMyServerIds,
                                                           fixtureIdsOf(value, QStringLiteral("myServerIds")));
    // The write is finished before the notifier reloads; the other way round, the reload could
    // pick up the old ids.
    co_await std::move(storing);
    container.core().myServerIds().reload();
}

QCoro::Task<void> seedInternetRoute(FixtureScope& scope, MyServerJson value)
{
    AppContainer& container = myServerContainerOf(scope);
    auto storing = container.core().preferences().setValue(prefkeys::kSelfServerInternetRouteIds,
                                                           fixtureIdsOf(value, QStringLiteral("internetRoute")));
    // Stored first and reloaded second, as for the my-server ids.
    co_await std::move(storing);
    container.core().internetRouteServerIds().reload();
}

QCoro::Task<void> seedLanSubnets(FixtureScope& scope, MyServerJson value)
{
    AppContainer& container = myServerContainerOf(scope);
    if (!value.is_object())
        throw FormatError(QStringLiteral("lanSubnets is not an object of server id to subnet"));
    SelfServerRepository repository(container.core().preferences(), container.core().keychain());
    // Subnets are stored one by one, in the order of the file. With {"a": "SUBNET", "b": 5}, the
    // entry for a is stored, b throws, and the reload below is not reached.
    for (const auto& [id, subnet] : value.items()) {
        auto storing = repository.setLanSubnet(
            QString::fromStdString(id),
            fixtureTextAt(subnet, QStringLiteral("the subnet of %1").arg(QString::fromStdString(id))));
        co_await std::move(storing);
    }
    // One reload after the loop is enough to take in all the stored entries.
    container.core().homeLanSubnets().reload();
}

} // namespace

FixtureVlessServerPort& vlessStandIn(AppContainer& container)
{
    if (auto* port = dynamic_cast<FixtureVlessServerPort*>(&container.ownServerPorts().vlessServerPort()))
        return *port;
    auto port = std::make_unique<FixtureVlessServerPort>(container.graph().selfServer());
    // The reference is taken before the pointer is moved away. The container's ports own the
    // object from then on, so the reference is good only until the port is replaced again.
    FixtureVlessServerPort& held = *port;
    held.setAutostartFlag(container.ownServerPorts().vlessServerPort().autostart());
    container.ownServerPorts().setVlessServerPort(std::move(port));
    return held;
}

FixtureWgServerPort& wgStandIn(AppContainer& container)
{
    if (auto* port = dynamic_cast<FixtureWgServerPort*>(&container.ownServerPorts().wgServerPort()))
        return *port;
    auto port = std::make_unique<FixtureWgServerPort>();
    FixtureWgServerPort& held = *port;
    // Taken from the old port before the swap, for the same reason as in vlessStandIn.
    held.setAutostartFlag(container.ownServerPorts().wgServerPort().autostart());
    container.ownServerPorts().setWgServerPort(std::move(port));
    return held;
}

void registerMyServerFixtureSections()
{
    const QList<FixtureSection> sections{
        {QStringLiteral("vless"), FixturePhase::container, seedVless},
        {QStringLiteral("wg"), FixturePhase::container, seedWg},
        {QStringLiteral("autostart"), FixturePhase::container, seedAutostart},
        {QStringLiteral("wgAutostart"), FixturePhase::container, seedWgAutostart},
        {QStringLiteral("myServerIds"), FixturePhase::container, seedMyServerIds},
        {QStringLiteral("internetRoute"), FixturePhase::container, seedInternetRoute},
        {QStringLiteral("lanSubnets"), FixturePhase::container, seedLanSubnets},
    };
    // Names already registered are skipped, which lets this function be called more than once. The
    // list is read once before the loop, so the names above must differ from one another.
    const QStringList known = ScreenFixture::sectionNames();
    for (const FixtureSection& section : sections) {
        if (!known.contains(section.name))
            ScreenFixture::registerSection(section);
    }
}

} // namespace orbvane
