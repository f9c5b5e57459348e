/*
 * Builds the services shared by the whole run, then keeps a map of per-slot services in step with
 * the slot list that RoutingRepository stores. The constructor wires each shared service from ones
 * made before it and leaves the map empty. reconcileSlots() is where the map gains and loses
 * single entries: adding or removing a slot calls it after the stored list has changed, and a
 * file-server lookup calls it when the id is not in the map yet. Slot services receive the shared
 * ones through fileServerDeps(), so they have to be gone before those are destroyed.
 */
#include "core/app/core_services.h"

#include "core/app/slot_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/net/http_client.h"
#include "core/network/billing_api_service.h"
#include "core/routing/home_lan_probes_notifier.h"
#include "core/routing/home_lan_subnets_notifier.h"
#include "core/routing/home_route_server_id_notifier.h"
#include "core/routing/internet_route_server_ids_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/storage/keychain_factory.h"
#include "core/storage/routing_repository.h"
#include "core/storage/self_server_repository.h"
#include "core/storage/server_repository.h"
#include "core/util/qt_timer_source.h"
#include "core/vpn/server_liveness_notifier.h"
#include "core/vpn/servers_notifier.h"

#include <QSet>

#include <exception>

namespace orbvane {
namespace {

// The factory runs only when nothing was given, so a caller that passes its own keychain, for
// instance, never causes the system one to be created.
template <typename T, typename Make>
std::unique_ptr<T> givenOr(std::unique_ptr<T> given, Make make)
{
    return given ? std::move(given) : make();
}

} // namespace

// Members are initialised in the order the header declares them, whatever the order here. _paths
// has to come first because the keychain and preference lambdas read it, and _executors has to
// precede _hashCache, which takes it. _fdExhaustion may point at the member _noFdExhaustion; that
// pointer stays good because the class can be neither copied nor moved.
CoreServices::CoreServices(Options options)
    : _paths(std::move(options.paths)),
      _clock(givenOr(std::move(options.clock), [] { return std::make_unique<SystemClock>(); })),
      _timers(givenOr(std::move(options.timers), [] { return std::make_unique<QtTimerSource>(); })),
      _random(givenOr(std::move(options.random), [] { return std::make_unique<SystemRandomSource>(); })),
      _keychain(givenOr(std::move(options.keychain),
                        [this] { return createKeychain(QStringLiteral("system"), _paths.secretsDir()); })),
      _preferences(givenOr(std::move(options.preferences),
                           [this] { return std::make_unique<PreferenceStore>(_paths.preferencesFile()); })),
      _executors(options.executors),
      _hashCache(std::make_unique<FileHashCache>(_paths.stateDir(), _executors, options.hashCache)),
      _http(std::make_unique<HttpClient>()),
      _billing(std::make_unique<BillingApiService>(*_http, std::move(options.billing))),
      _routing(std::make_unique<RoutingRepository>(*_preferences, *_keychain, *_clock)),
      _selfServers(std::make_unique<SelfServerRepository>(*_preferences, *_keychain)),
      _servers(std::make_unique<ServerRepository>(*_preferences)),
      _myServerIds(std::make_unique<MyServerIdsNotifier>(*_preferences, *_keychain)),
      _homeLanSubnets(std::make_unique<HomeLanSubnetsNotifier>(*_preferences, *_keychain)),
      _homeLanProbes(std::make_unique<HomeLanProbesNotifier>(*_preferences, *_keychain)),
      _homeRouteServerId(std::make_unique<HomeRouteServerIdNotifier>(*_preferences, *_keychain)),
      _internetRouteServerIds(std::make_unique<InternetRouteServerIdsNotifier>(*_preferences, *_keychain)),
      _serverList(std::make_unique<ServersNotifier>(*_servers)),
      _serverLiveness(std::make_unique<ServerLivenessNotifier>(*_routing)), _messenger(options.messenger),
      _fileServerBindAddress(options.fileServerBindAddress),
      _fileServerInterfaces(std::move(options.fileServerInterfaces)),
      _fileServerApiRelay(std::move(options.fileServerApiRelay)),
      _fdExhaustion(options.fdExhaustion ? options.fdExhaustion : &_noFdExhaustion),
      _restartApp(std::move(options.restartApp))
{
}

// Has to be defined in this file: the header only forward declares many of the services, and
// unique_ptr needs the complete type to delete one.
CoreServices::~CoreServices()
{
    // Slot services use the shared ones: they go first.
    _slots.clear();
}

// Only looks the slot up and never creates it. The pointer is owned by the map and dangles once a
// reconcile drops the slot.
SlotServices* CoreServices::slotServices(const QString& clientId) const
{
    const auto it = _slots.find(clientId);
    return it == _slots.end() ? nullptr : it->second.get();
}

QStringList CoreServices::slotIds() const
{
    QStringList ids;
    for (const auto& [id, services] : _slots)
        ids.append(id);
    return ids;
}

// Existing entries are left alone, so a slot that stays listed keeps its controller. With A and B
// in the map and A and C in the stored list, B is dropped, C is created and A is untouched.
void CoreServices::reconcileSlots()
{
    // A set makes an id that is listed twice count once and keeps the lookups in the erase below
    // cheap.
    QSet<QString> listed;
    for (const auto& slot : _routing->listAccountSlots())
        listed.insert(slot.clientId);
    std::erase_if(_slots, [&](const auto& entry) { return !listed.contains(entry.first); });
    // as_const keeps the loop from detaching the set. Its arbitrary order does no harm, as the map
    // sorts by id.
    for (const auto& id : std::as_const(listed)) {
        if (!_slots.contains(id))
            _slots.emplace(id, std::make_unique<SlotServices>(id, fileServerDeps()));
    }
}

FileServerControllerDeps CoreServices::fileServerDeps()
{
    // Designated initialisers must follow the field order of the struct, so a new field goes in at
    // its declared place.
    return FileServerControllerDeps{
        .routing = *_routing,
        .keychain = *_keychain,
        .executors = _executors,
        .hashCache = *_hashCache,
        .stateDir = _paths.stateDir(),
        .messenger = _messenger,
        .onRelayChanged = [this](QString slotId, QString relay) -> QCoro::Task<void> {
            // The captured this is used only before the first suspension. Whoever holds the
            // callback must still not call it after this object is gone, which the destructor
            // ensures for the slots by clearing them first.
            auto sending = _billing->updateFsSettings(std::move(slotId), std::nullopt, std::move(relay));
            co_await std::move(sending);
        },
        .noteError = {},
        .bindAddress = _fileServerBindAddress,
        .clock = *_clock,
        .timers = *_timers,
        .fdExhaustion = *_fdExhaustion,
        .random = *_random,
        .http = *_http,
        .restartApp = _restartApp,
        .interfaces = _fileServerInterfaces,
        .apiRelay = _fileServerApiRelay,
    };
}

FileServerController* CoreServices::fileServerController(const QString& clientId)
{
    // A miss may just mean that the list has not been read yet or has grown since, so it is
    // reconciled once before the lookup decides. An id already in the map is answered without
    // reading the list again.
    if (!_slots.contains(clientId))
        reconcileSlots();
    auto* services = slotServices(clientId);
    return services ? &services->fileServer() : nullptr;
}

FileServerController& CoreServices::activeFileServerCtrl()
{
    // The active slot is always listed once the list exists.
    return *fileServerController(_routing->getOrCreateClientId());
}

// Reading the state goes through the controller, so this call can create the active slot's
// controller and even reconcile the slots.
const FileServerState& CoreServices::activeFileServer()
{
    return activeFileServerCtrl().state();
}

QCoro::Task<QString> CoreServices::addAccountSlot()
{
    auto adding = _routing->addAccountSlot();
    const QString id = co_await std::move(adding);
    // Runs before the id is returned, so the caller can ask for the new slot's services at once.
    // When the repository throws, this step is skipped and the map stays as it was.
    reconcileSlots();
    co_return id;
}

// The id is taken by value because the coroutine may outlive the caller's string.
QCoro::Task<void> CoreServices::removeAccountSlot(QString clientId)
{
    auto removing = _routing->removeAccountSlot(std::move(clientId));
    std::exception_ptr failure;
    try {
        co_await std::move(removing);
    } catch (...) {
        // Held back so that the reconcile below runs on both outcomes; rethrowing here would leave
        // services behind for a slot that the failed removal had already taken off the list.
        failure = std::current_exception();
    }
    reconcileSlots();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> CoreServices::flush()
{
    auto moved = _routing->secretsMoved();
    co_await std::move(moved);
    _hashCache->flush();
    // The preference store goes last, so that writes made while the earlier steps ran are covered
    // too.
    auto written = _preferences->flush();
    co_await std::move(written);
}

} // namespace orbvane
