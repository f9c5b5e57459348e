#pragma once

#include "core/app/app_paths.h"
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/fileserver/file_server_controller_deps.h"
#include "core/network/billing_api_options.h"
#include "core/relay/fd_exhaustion.h"
#include "core/storage/keychain.h"
#include "core/storage/preference_store.h"
#include "core/util/clock.h"
#include "core/util/timer_source.h"
#include "core/vpn/random_source.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QStringList>

#include <map>
#include <memory>

namespace orbvane {

class BillingApiService;
class ChannelMessenger;
class FileServerController;
struct FileServerState;
class HomeLanProbesNotifier;
class HomeLanSubnetsNotifier;
class HomeRouteServerIdNotifier;
class HttpClient;
class InternetRouteServerIdsNotifier;
class MyServerIdsNotifier;
class RoutingRepository;
class SelfServerRepository;
class ServerLivenessNotifier;
class ServerRepository;
class ServersNotifier;
class SlotServices;

struct CoreServicesOptions {
    // Where every file of the run lives.
    AppPaths paths = AppPaths::forCurrentUser();
    // Each one left empty is made here: the preference file of `paths`, the
    // system keychain, the system clock, the event loop's timers and a
    // securely seeded generator.
    std::unique_ptr<PreferenceStore> preferences;
    std::unique_ptr<Keychain> keychain;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<TimerSource> timers;
    std::unique_ptr<RandomSource> random;
    Executors::Options executors;
    FileHashCacheOptions hashCache;
    // The account server's bases and time limit.
    BillingApiOptions billing;
    // The app's end towards the runner, for the file servers' tray summary;
    // none = not sent. Must outlive the services.
    ChannelMessenger* messenger = nullptr;
    // Where the file servers listen; tools and tests use loopback.
    QHostAddress fileServerBindAddress = QHostAddress(QHostAddress::AnyIPv4);
    // The network interfaces the file servers publish and sweep; none =
    // no address is known (tools and tests that name none).
    std::function<QList<LocalAddresses::Interface>()> fileServerInterfaces = LocalAddresses::system;
    // The file servers' default relay ("host:port"); empty = the build's.
    QString fileServerApiRelay;
    // The app shell's descriptor-exhaustion watch and app restart for the
    // file servers (see FileServerControllerDeps); none = a watch that sees
    // nothing and no app restart. The watch must outlive the services.
    FdExhaustion* fdExhaustion = nullptr;
    std::function<bool(const QString& reason)> restartApp;
};

// The app library's services, created once for the run in dependency order
// and handed to their users by reference; the app (through AppContainer),
// the developer tool and the tests each build one. Lives on the event loop.
//
// Besides the shared services it keeps one SlotServices per account slot.
// The slot list lives in the preference store; a change made through
// addAccountSlot/removeAccountSlot here brings the slot services along, and
// anything else that changes the list calls reconcileSlots() afterwards.
class CoreServices {
public:
    using Options = CoreServicesOptions;

    explicit CoreServices(Options options = {});
    ~CoreServices();
    CoreServices(const CoreServices&) = delete;
    CoreServices& operator=(const CoreServices&) = delete;

    const AppPaths& paths() const { return _paths; }
    PreferenceStore& preferences() { return *_preferences; }
    Keychain& keychain() { return *_keychain; }
    Clock& clock() { return *_clock; }
    TimerSource& timers() { return *_timers; }
    RandomSource& random() { return *_random; }
    // The app shell's descriptor-exhaustion watch, or one that sees nothing.
    FdExhaustion& fdExhaustion() { return *_fdExhaustion; }
    Executors& executors() { return _executors; }
    // Content hashes of the run, in "fs_hash_cache.json" of the state folder.
    FileHashCache& hashCache() { return *_hashCache; }
    // The HTTP client of the run; the account client sends through it.
    HttpClient& http() { return *_http; }
    // The account server's client: the one instance of the run, which keeps
    // the base that answered last and shares identical GETs.
    BillingApiService& billing() { return *_billing; }

    // The one settings repository of the run, over the preference store.
    RoutingRepository& routing() { return *_routing; }
    SelfServerRepository& selfServers() { return *_selfServers; }
    ServerRepository& servers() { return *_servers; }

    // The published own-server route values; writers reload them after a
    // change through SelfServerRepository.
    MyServerIdsNotifier& myServerIds() { return *_myServerIds; }
    HomeLanSubnetsNotifier& homeLanSubnets() { return *_homeLanSubnets; }
    HomeLanProbesNotifier& homeLanProbes() { return *_homeLanProbes; }
    HomeRouteServerIdNotifier& homeRouteServerId() { return *_homeRouteServerId; }
    InternetRouteServerIdsNotifier& internetRouteServerIds() { return *_internetRouteServerIds; }
    ServersNotifier& serverList() { return *_serverList; }
    ServerLivenessNotifier& serverLiveness() { return *_serverLiveness; }

    // --- account slots ---------------------------------------------------
    // The services of a listed slot; null for any other client id, and for
    // every slot until the first reconcile.
    SlotServices* slotServices(const QString& clientId) const;
    // The client ids that have slot services, in id order.
    QStringList slotIds() const;
    // Creates the services of slots that joined the stored list and drops
    // those of slots that left it. The first call may store the first slot
    // (RoutingRepository::listAccountSlots), so the constructor leaves it to
    // the caller.
    void reconcileSlots();
    // RoutingRepository's operations of the same names, then a reconcile
    // (also when the removal fails after changing the list).
    QCoro::Task<QString> addAccountSlot();
    QCoro::Task<void> removeAccountSlot(QString clientId);

    // --- file servers ----------------------------------------------------
    // The slot's controller, made on first use; null for an unlisted slot.
    FileServerController* fileServerController(const QString& clientId);
    // The active slot's controller and its state.
    FileServerController& activeFileServerCtrl();
    const FileServerState& activeFileServer();

    // Completes when the move of old secrets has ended, the hash cache is
    // saved and every preference write is on disk.
    QCoro::Task<void> flush();

private:
    FileServerControllerDeps fileServerDeps();

    // Declared in the order of construction: later members use earlier ones
    // and go first.
    AppPaths _paths;
    std::unique_ptr<Clock> _clock;
    std::unique_ptr<TimerSource> _timers;
    std::unique_ptr<RandomSource> _random;
    FdExhaustion _noFdExhaustion;
    std::unique_ptr<Keychain> _keychain;
    std::unique_ptr<PreferenceStore> _preferences;
    Executors _executors;
    std::unique_ptr<FileHashCache> _hashCache;
    std::unique_ptr<HttpClient> _http;
    std::unique_ptr<BillingApiService> _billing;
    std::unique_ptr<RoutingRepository> _routing;
    std::unique_ptr<SelfServerRepository> _selfServers;
    std::unique_ptr<ServerRepository> _servers;
    std::unique_ptr<MyServerIdsNotifier> _myServerIds;
    std::unique_ptr<HomeLanSubnetsNotifier> _homeLanSubnets;
    std::unique_ptr<HomeLanProbesNotifier> _homeLanProbes;
    std::unique_ptr<HomeRouteServerIdNotifier> _homeRouteServerId;
    std::unique_ptr<InternetRouteServerIdsNotifier> _internetRouteServerIds;
    std::unique_ptr<ServersNotifier> _serverList;
    std::unique_ptr<ServerLivenessNotifier> _serverLiveness;
    ChannelMessenger* _messenger;
    QHostAddress _fileServerBindAddress;
    std::function<QList<LocalAddresses::Interface>()> _fileServerInterfaces;
    QString _fileServerApiRelay;
    FdExhaustion* _fdExhaustion;
    std::function<bool(const QString& reason)> _restartApp;
    std::map<QString, std::unique_ptr<SlotServices>> _slots;
};

} // namespace orbvane
