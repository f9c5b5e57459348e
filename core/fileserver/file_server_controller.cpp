#include "core/fileserver/file_server_controller.h"

#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "core/files/file_trash.h"
#include "core/files/folder_index.h"
#include "core/files/manual_delete.h"
#include "core/fileserver/desktop_share_target.h"
#include "core/fileserver/folder_root_conflict.h"
#include "core/fileserver/folder_watcher.h"
#include "core/p2p/p2p_session_manager.h"
#include "core/relay/addressability_watch.h"
#include "core/relay/fd_exhaustion.h"
#include "core/relay/lan_sweep.h"
#include "core/relay/peer_candidate_store.h"
#include "core/relay/remote_access_agent.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/util/async_gate.h"
#include "core/util/clock.h"
#include "core/util/log_categories.h"
#include "core/util/qt_timer_source.h"
#include "core/util/timer_source.h"
#include "core/vpn/random_source.h"
#include "core/webdav/webdav_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <openssl/rand.h>

#include <exception>
#include <stdexcept>

namespace orbvane {

using namespace prefkeys;

namespace {

const QString kAlphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789");
constexpr int kPasswordLength = 8;
constexpr int kCodeLength = 6;
constexpr int kMaxUniqueSuffix = 9999;
const QString kTrayMethod = QStringLiteral("setTallowickTray");
const QString kSharedTextName = QStringLiteral("Поделиться.txt");
const QString kCurrentFolderName = QStringLiteral("Halvora Connect");
const QStringList kOlderFolderNames{QStringLiteral("HalvoraConnect"), QStringLiteral("Orbvane")};

QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
}

bool isDir(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool pathTaken(const QString& path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

} // namespace

FileServerController::FileServerController(FileServerControllerDeps deps, QString slotId, QObject* parent)
    : ValueNotifier<FileServerState>(FileServerState(), parent), _deps(std::move(deps)), _slotId(std::move(slotId)),
      _secrets(_deps.routing.preferences(), _deps.keychain), _passwordLoaded(std::make_shared<AsyncGate>())
{
    _initPeerTransport();
    publish(_initState());
    // Runs on its own; ready() waits for it.
    auto loading = _loadPassword();
}

FileServerController::~FileServerController()
{
    dispose();
}

QCoro::Task<void> FileServerController::ready()
{
    auto gate = _passwordLoaded;
    co_await gate->wait();
}

void FileServerController::_setState(FileServerState state)
{
    if (_disposed)
        return;
    publish(std::move(state));
    _pushTraySlotsNative();
}

void FileServerController::showState(FileServerState state)
{
    _setState(std::move(state));
}

void FileServerController::_update(const Changes& changes)
{
    _setState(state().copyWith(changes));
}

void FileServerController::_log(const QString& message) const
{
    qCInfo(lcFileServer).noquote() << QStringLiteral("[fs][") + _slotId + QStringLiteral("] ") + message;
}

QString FileServerController::_sk(const QString& key) const
{
    return _deps.routing.scopedKeyFor(key, _slotId);
}

// --- loading and persisting ------------------------------------------------------

FileServerState FileServerController::_initState()
{
    auto& prefs = _deps.routing.preferences();
    FileServerState initial;
    initial.config = _load();
    initial.remoteCode = _loadCode();
    initial.accountLogin = prefs.value(kFsAccountLogin, _sk(kFsAccountLogin.bareName()));
    initial.deviceKey = prefs.value(kFsDeviceKey, _sk(kFsDeviceKey.bareName()));
    initial.deviceName = prefs.value(kFsDeviceName, _sk(kFsDeviceName.bareName()));
    initial.remoteRelayHost = _relaySelection->apiRelay();
    initial.shares = _loadShares();
    initial.syncEnabled = prefs.value(kFsSyncDevices, _sk(kFsSyncDevices.bareName()));
    return initial;
}

FileServerConfig FileServerController::_load()
{
    auto& prefs = _deps.routing.preferences();
    FileServerConfig config;
    config.rootPath = prefs.value(kFsRoot, _sk(kFsRoot.bareName()));
    config.username = prefs.value(kFsUser, _sk(kFsUser.bareName()));
    config.port =
        int(prefs.value(kFsPort, _sk(kFsPort.bareName())).value_or(_deps.routing.defaultPortForSlot(_slotId)));
    config.remoteEnabled = prefs.value(kFsRemoteEnabled, _sk(kFsRemoteEnabled.bareName()));
    config.remoteAutoOffMinutes = int(prefs.value(kFsRemoteAutoOffMin, _sk(kFsRemoteAutoOffMin.bareName())));
    config.readOnly = prefs.value(kFsReadOnly, _sk(kFsReadOnly.bareName()));
    // The password is a secret: _loadPassword reads it from the keychain.
    return config;
}

QString FileServerController::_loadCode()
{
    const QString name = _sk(kFsRemoteCode.bareName());
    auto& prefs = _deps.routing.preferences();
    const QString stored = prefs.value(kFsRemoteCode, name);
    if (stored.size() >= kCodeLength)
        return stored;
    const QString code = _genCode();
    // Stored at once in memory; the file write completes on its own.
    auto storing = prefs.setValue(kFsRemoteCode, name, code);
    return code;
}

QList<FolderShare> FileServerController::_loadShares()
{
    return FolderShare::decodeList(_deps.routing.preferences().value(kFsFolderShares, _sk(kFsFolderShares.bareName())));
}

QCoro::Task<void> FileServerController::_loadPassword()
{
    QPointer<FileServerController> self(this);
    auto gate = _passwordLoaded;
    std::optional<QString> stored;
    std::exception_ptr failure;
    // A copy in this frame: the read may end after the controller is gone.
    SecretValues secrets = _secrets;
    try {
        auto reading = secrets.read(_sk(kFsPass.bareName()));
        stored = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (failure) {
            // A new password now would replace the user's real one at the
            // next persist: the slot stays without one and says why.
            const QString text = failureText(failure);
            _log(QStringLiteral("пароль не прочитан из связки ключей: ") + text);
            _update({.error = QStringLiteral("Связка ключей недоступна: ") + text});
        } else {
            auto config = state().config;
            config.password = stored && !stored->isEmpty() ? *stored : _genPassword();
            _update({.config = config});
        }
    }
    gate->open();
}

QCoro::Task<void> FileServerController::_persist()
{
    co_await ready();
    auto& prefs = _deps.routing.preferences();
    const auto config = state().config;
    auto root = prefs.setValue(kFsRoot, _sk(kFsRoot.bareName()), config.rootPath);
    co_await std::move(root);
    auto user = prefs.setValue(kFsUser, _sk(kFsUser.bareName()), config.username);
    co_await std::move(user);
    // An empty password would delete the keychain item.
    if (!config.password.isEmpty()) {
        auto pass = _secrets.write(_sk(kFsPass.bareName()), config.password);
        co_await std::move(pass);
    }
    auto port = prefs.setValue(kFsPort, _sk(kFsPort.bareName()), qint64(config.port));
    co_await std::move(port);
    auto remote = prefs.setValue(kFsRemoteEnabled, _sk(kFsRemoteEnabled.bareName()), config.remoteEnabled);
    co_await std::move(remote);
    auto autoOff =
        prefs.setValue(kFsRemoteAutoOffMin, _sk(kFsRemoteAutoOffMin.bareName()), qint64(config.remoteAutoOffMinutes));
    co_await std::move(autoOff);
    auto readOnly = prefs.setValue(kFsReadOnly, _sk(kFsReadOnly.bareName()), config.readOnly);
    co_await std::move(readOnly);
}

// --- lifecycle -------------------------------------------------------------------

QCoro::Task<void> FileServerController::start()
{
    auto running = _serializeLifecycle([this]() -> QCoro::Task<void> { return _startBody(); });
    co_await std::move(running);
}

QCoro::Task<void> FileServerController::stop()
{
    auto running = _serializeLifecycle([this]() -> QCoro::Task<void> { return _stopBody(); });
    co_await std::move(running);
}

QCoro::Task<void> FileServerController::restart()
{
    auto stopping = stop();
    co_await std::move(stopping);
    auto starting = start();
    co_await std::move(starting);
}

QCoro::Task<void> FileServerController::toggle()
{
    if (state().running) {
        auto stopping = stop();
        co_await std::move(stopping);
    } else {
        auto starting = start();
        co_await std::move(starting);
    }
}

QCoro::Task<void> FileServerController::_serializeLifecycle(std::function<QCoro::Task<void>()> body)
{
    auto running = _lifecycle.run(std::move(body));
    co_await std::move(running);
}

QCoro::Task<void> FileServerController::_startBody()
{
    co_await ready();
    if (_server)
        co_return;
    const auto config = state().config;
    if (!config.isConfigured()) {
        _update({.error = QStringLiteral("Выберите папку и задайте пароль")});
        co_return;
    }
    auto install = DesktopShareTarget::install(config.rootPath);
    co_await std::move(install);
    if (!isDir(config.rootPath)) {
        _update({.error = QStringLiteral("Папка недоступна: ") + config.rootPath});
        co_return;
    }

    std::exception_ptr failure;
    try {
        auto server = std::make_unique<WebDavServer>(_deps.executors, _deps.hashCache);
        auto& serverConfig = server->config();
        serverConfig.root = config.rootPath;
        serverConfig.user = config.username;
        serverConfig.password = config.password;
        serverConfig.port = quint16(config.port);
        serverConfig.lang = _effectiveLang();
        serverConfig.readOnly = config.readOnly;
        serverConfig.slotIdentity = state().slotIdentity();
        serverConfig.directEndpoints = {};
        serverConfig.bindAddress = _deps.bindAddress;
        serverConfig.syncEnabled = state().syncEnabled;
        auto attaching = _attachIndex(*server, config.rootPath);
        co_await std::move(attaching);
        auto binding = server->start();
        co_await std::move(binding);
        _server = std::move(server);

        const int bound = _server->boundPort();
        if (bound != config.port) {
            auto moved = state().config;
            moved.port = bound;
            _update({.config = moved});
            auto storing = _deps.routing.preferences().setValue(kFsPort, _sk(kFsPort.bareName()), qint64(bound));
            co_await std::move(storing);
        }
        const auto addresses = _enumerateAddresses(bound);
        _update({.running = true, .boundPort = bound, .lanUrls = addresses.lan, .clearError = true});
        _publishDirectEndpoints(addresses);
        auto flagging = _setRunningFlag(true);
        co_await std::move(flagging);
        auto autoRemote = _maybeAutoEnableRemoteOnce();
        co_await std::move(autoRemote);
        auto agent = _syncAgent();
        co_await std::move(agent);
        auto shares = _syncShares();
        co_await std::move(shares);
        _startFolderWatch();
        _startPeriodicSync();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Whatever the start made goes again, so that the next start() binds
    // afresh instead of finding a half-started server.
    const QString text = failureText(failure);
    _log(QStringLiteral("запуск не удался: ") + text);
    try {
        auto releasing = _releaseServer();
        co_await std::move(releasing);
    } catch (const std::exception& e) {
        _log(QStringLiteral("освобождение после неудачного запуска: ") + QString::fromUtf8(e.what()));
    }
    _update({.running = false,
             .lanUrls = QStringList(),
             .remoteConnected = false,
             .error = QStringLiteral("Не удалось запустить: ") + text});
    std::rethrow_exception(failure);
}

QCoro::Task<void> FileServerController::_stopBody()
{
    auto releasing = _releaseServer();
    co_await std::move(releasing);
    _update({.running = false, .lanUrls = QStringList(), .remoteConnected = false, .clearError = true});
    // The agents stopped while the server still counted as running.
    _syncHealthTimer();
}

QCoro::Task<void> FileServerController::_releaseServer()
{
    _stopFolderWatch();
    _stopPeriodicSync();
    auto agent = _stopAgent();
    co_await std::move(agent);
    // Without the agent no new signal makes another manager; the bridges
    // serve from the server stopped below.
    _dropP2p();
    auto shares = _stopShareAgents();
    co_await std::move(shares);
    if (auto server = std::move(_server)) {
        auto stopping = server->stop();
        co_await std::move(stopping);
    }
    if (auto index = std::move(_index)) {
        auto flushing = index->flush();
        co_await std::move(flushing);
    }
    _trash.reset();
    auto flagging = _setRunningFlag(false);
    co_await std::move(flagging);
}

QCoro::Task<void> FileServerController::_setRunningFlag(bool running)
{
    // Only the slot's own key: the bare key is the legacy slot's flag, and
    // another slot writing it would change the legacy slot's tray entry.
    auto storing = _deps.routing.preferences().setValue(kFsRunning, _sk(kFsRunning.bareName()), running);
    co_await std::move(storing);
}

QCoro::Task<void> FileServerController::_maybeAutoEnableRemoteOnce()
{
    auto& prefs = _deps.routing.preferences();
    const QString onceKey = _sk(kFsRemoteAutoOnce.bareName());
    if (prefs.value(kFsRemoteAutoOnce, onceKey))
        co_return;
    auto marking = prefs.setValue(kFsRemoteAutoOnce, onceKey, true);
    co_await std::move(marking);
    if (state().config.remoteEnabled)
        co_return;
    auto config = state().config;
    config.remoteEnabled = true;
    _update({.config = config, .remoteAutoEnabled = true});
    _log(QStringLiteral("удалённый доступ включён автоматически при первом запуске слота"));
    auto persisting = _persist();
    co_await std::move(persisting);
}

QCoro::Task<void> FileServerController::_attachIndex(WebDavServer& server, QString root)
{
    auto& prefs = _deps.routing.preferences();
    const QString deviceKey = state().deviceKey;
    std::shared_ptr<FolderIndex> index;
    if (prefs.value(kFsSyncIndexed, _sk(kFsSyncIndexed.bareName())) && !deviceKey.isEmpty()) {
        FolderIndex::Options options;
        options.stateDir = _deps.stateDir;
        index = std::make_shared<FolderIndex>(deviceKey, root, _deps.hashCache, options);
        auto loading = index->load();
        co_await std::move(loading);
        auto migrating = _migrateManifestsToIndex(*index);
        co_await std::move(migrating);
    }
    _index = index;
    server.config().index = index;
    _trash = std::make_shared<FileTrash>(root, trashRetentionDays());
    server.config().trash = _trash;
    auto chrome = _trash->ensureChrome();
    co_await std::move(chrome);
}

QCoro::Task<void> FileServerController::_migrateManifestsToIndex(FolderIndex& index)
{
    auto& prefs = _deps.routing.preferences();
    const QString doneKey = _sk(kFsIndexMigrated.bareName());
    if (prefs.value(kFsIndexMigrated, doneKey))
        co_return;
    auto marking = prefs.setValue(kFsIndexMigrated, doneKey, true);
    co_await std::move(marking);
    auto scanning = index.scan();
    co_await std::move(scanning);

    QSet<QString> seen;
    for (const auto& key : prefs.keys()) {
        if (!key.startsWith(QLatin1String(kFsSyncManifestPrefix)) || !_isOwnKey(key))
            continue;
        try {
            for (const auto& path : prefs.getStringList(key).value_or(QStringList()))
                seen.insert(path);
        } catch (const PreferenceTypeError& e) {
            _log(QStringLiteral("список путей ") + key + QStringLiteral(" не прочитан: ") +
                 QString::fromUtf8(e.what()));
        }
    }
    // A file that was in sync before and is gone now was deleted here: the
    // tombstone carries that deletion to the other devices.
    for (const auto& path : std::as_const(seen)) {
        if (!index[path])
            index.seedTombstone(path);
    }
    auto flushing = index.flush();
    co_await std::move(flushing);
}

QString FileServerController::_effectiveLang()
{
    const auto chosen = _deps.routing.getAppLocale();
    if (chosen == QLatin1String("ru") || chosen == QLatin1String("en"))
        return *chosen;
    return QLocale::system().name().startsWith(QLatin1String("en")) ? QStringLiteral("en") : QStringLiteral("ru");
}

void FileServerController::dispose()
{
    if (_disposed)
        return;
    _stopFolderWatch();
    _stopPeriodicSync();
    _disposed = true;
    _healthTimer.reset();
    // Destroying the bridges, the agents and the server closes their
    // channels, sockets and the listener at once.
    _dropP2p();
    _agent.reset();
    _shareAgents.clear();
    _server.reset();
}

// --- settings --------------------------------------------------------------------

QCoro::Task<void> FileServerController::setPort(int port)
{
    if (port < 1 || port > 65535)
        throw std::invalid_argument("Порт должен быть от 1 до 65535");
    co_await ready();
    auto config = state().config;
    config.port = port;
    _update({.config = config});
    auto persisting = _persist();
    co_await std::move(persisting);
    if (state().running) {
        auto restarting = restart();
        co_await std::move(restarting);
    }
}

QCoro::Task<void> FileServerController::setCredentials(QString username, QString password)
{
    co_await ready();
    auto config = state().config;
    config.username = username;
    config.password = password;
    _update({.config = config});
    auto persisting = _persist();
    co_await std::move(persisting);
    if (state().running) {
        auto restarting = restart();
        co_await std::move(restarting);
    }
}

QCoro::Task<void> FileServerController::setReadOnly(bool readOnly)
{
    if (state().config.readOnly == readOnly)
        co_return;
    auto config = state().config;
    config.readOnly = readOnly;
    _update({.config = config});
    auto persisting = _persist();
    co_await std::move(persisting);
    if (_server)
        _server->config().readOnly = readOnly;
}

QCoro::Task<void> FileServerController::setRemoteEnabled(bool on, bool byUser)
{
    if (!on && byUser) {
        auto autostartOff = _deps.routing.disableRemoteAccessAutoStartForSlot(_slotId);
        co_await std::move(autostartOff);
    }
    auto config = state().config;
    config.remoteEnabled = on;
    Changes changes{.config = config, .clearError = true};
    if (byUser)
        changes.remoteAutoEnabled = false;
    _update(changes);
    auto persisting = _persist();
    co_await std::move(persisting);
    auto agent = _syncAgent();
    co_await std::move(agent);
}

QCoro::Task<void> FileServerController::setRemoteAutoOffMinutes(int minutes)
{
    const int wanted = std::max(minutes, 0);
    if (state().config.remoteAutoOffMinutes == wanted)
        co_return;
    auto config = state().config;
    config.remoteAutoOffMinutes = wanted;
    _update({.config = config, .clearError = true});
    auto persisting = _persist();
    co_await std::move(persisting);
    _syncAutoOffTimer();
}

QCoro::Task<void> FileServerController::regeneratePassword()
{
    co_await ready();
    auto config = state().config;
    config.password = _genPassword();
    _update({.config = config});
    auto persisting = _persist();
    co_await std::move(persisting);
    if (state().running) {
        auto stopping = stop();
        co_await std::move(stopping);
        auto starting = start();
        co_await std::move(starting);
    }
}

// --- trash -----------------------------------------------------------------------

int FileServerController::trashRetentionDays() const
{
    return int(_deps.routing.preferences().value(kFsTrashDays, _sk(kFsTrashDays.bareName())));
}

QCoro::Task<void> FileServerController::setTrashRetentionDays(int days)
{
    const int kept = std::max(days, 0);
    auto storing = _deps.routing.preferences().setValue(kFsTrashDays, _sk(kFsTrashDays.bareName()), qint64(kept));
    co_await std::move(storing);
    const QString root = state().config.rootPath;
    if (root.isEmpty())
        co_return;
    _trash = std::make_shared<FileTrash>(root, kept);
    if (_server)
        _server->config().trash = _trash;
    _setState(state());
}

QCoro::Task<qint64> FileServerController::refreshTrashSize()
{
    const QString root = state().config.rootPath;
    if (root.isEmpty())
        co_return 0;
    const auto trash = _trash ? _trash : std::make_shared<FileTrash>(root, 3);
    auto measuring = trash->sizeBytes();
    const qint64 bytes = co_await std::move(measuring);
    _update({.trashBytes = bytes});
    co_return bytes;
}

QCoro::Task<void> FileServerController::emptyTrash()
{
    const QString root = state().config.rootPath;
    if (root.isEmpty())
        co_return;
    const auto trash = _trash ? _trash : std::make_shared<FileTrash>(root, 3);
    auto emptying = trash->empty();
    co_await std::move(emptying);
    auto measuring = refreshTrashSize();
    co_await std::move(measuring);
}

QCoro::Task<bool> FileServerController::deleteToTrash(QString path)
{
    const QString root = state().config.rootPath;
    if (root.isEmpty())
        co_return false;
    const auto trash = _trash ? _trash : std::make_shared<FileTrash>(root, trashRetentionDays());
    // Held for the call: a stop during the move must not free the index.
    const auto index = _index;
    auto deleting = deleteToTrashAndMarkIndex(path, index.get(), *trash);
    co_return co_await std::move(deleting);
}

// --- tray summary ----------------------------------------------------------------

void FileServerController::_pushTraySlotsNative()
{
    auto traySlots = _deps.routing.tallowickTraySlots();
    if (traySlots.isEmpty())
        return;
    const auto& current = state();
    for (auto& entry : traySlots) {
        auto map = entry.toMap();
        if (map.value(QStringLiteral("clientId")).toString() != _slotId)
            continue;
        map[QStringLiteral("fsRunning")] = current.running;
        map[QStringLiteral("fsRemote")] = current.config.remoteEnabled;
        map[QStringLiteral("syncEnabled")] = current.syncEnabled;
        map[QStringLiteral("syncing")] = current.syncing;
        entry = map;
    }
    if (_lastTraySlots == traySlots)
        return;
    _lastTraySlots = traySlots;
    if (!_deps.messenger)
        return;
    _sendTraySlots(QVariantMap{{QStringLiteral("slots"), traySlots},
                               {QStringLiteral("accounts"), qint64(_deps.routing.accountCount())},
                               {QStringLiteral("enabled"), _deps.routing.tallowickTrayAllowed()}});
}

QCoro::Task<void> FileServerController::_sendTraySlots(QVariantMap arguments)
{
    QPointer<FileServerController> self(this);
    MethodChannel channel(QStringLiteral("orbvane/vpn"), *_deps.messenger);
    bool failed = false;
    try {
        auto sending = channel.invokeMethod(kTrayMethod, arguments);
        co_await std::move(sending);
    } catch (const MissingPluginException&) {
        // A runner without the tray bridge: nothing to mirror to.
    } catch (const std::exception& e) {
        failed = true;
        if (self)
            _log(QStringLiteral("сводка для трея не отправлена: ") + QString::fromUtf8(e.what()));
    }
    // Sent again with the next change.
    if (failed && self)
        _lastTraySlots.reset();
}

// --- root folder -----------------------------------------------------------------

QString FileServerController::_norm(const QString& path)
{
    QString p = path.trimmed();
    while (p.size() >= 2 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

std::optional<QString> FileServerController::conflictingSlotRoot(const QString& path)
{
    const QString p = _norm(path);
    if (p.isEmpty())
        return std::nullopt;
    for (const auto& slot : _deps.routing.listAccountSlots()) {
        if (slot.clientId == _slotId)
            continue;
        const QString r = _norm(_deps.routing.fsRoot(slot.clientId));
        if (r.isEmpty())
            continue;
        if (p == r || p.startsWith(r + QLatin1Char('/')) || r.startsWith(p + QLatin1Char('/')))
            return r;
    }
    return std::nullopt;
}

QCoro::Task<void> FileServerController::setRoot(QString path)
{
    if (const auto other = conflictingSlotRoot(path))
        throw FolderRootConflict(*other);
    const QString oldRoot = state().config.rootPath;
    auto config = state().config;
    config.rootPath = path;
    _update({.config = config});
    auto persisting = _persist();
    co_await std::move(persisting);
    if (_norm(oldRoot) != _norm(path) && _hasRealContent(path)) {
        auto marking = markAccountJoin();
        co_await std::move(marking);
    }
    auto install = DesktopShareTarget::install(path);
    co_await std::move(install);
    if (state().running) {
        auto restarting = restart();
        co_await std::move(restarting);
    }
}

QString FileServerController::_folderNameFor(const QString& base)
{
    if (_deps.routing.isLegacySlot(_slotId))
        return base;
    return base + QLatin1Char(' ') + _slotId.left(4);
}

QString FileServerController::_rootFolderName()
{
    return _folderNameFor(kCurrentFolderName);
}

QString FileServerController::_defaultRootPath(const QString& name)
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty())
        return {};
    return home + QLatin1Char('/') + name;
}

std::optional<QString> FileServerController::_ensureDir(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

std::optional<QString> FileServerController::_appDefaultRoot()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return std::nullopt;
    return _ensureDir(documents + QLatin1Char('/') + _rootFolderName());
}

std::optional<QString> FileServerController::_legacyRootPath()
{
    const QString current = _defaultRootPath(_rootFolderName());
    if (current.isEmpty() || QFileInfo(current).isDir())
        return std::nullopt;
    for (const auto& name : kOlderFolderNames) {
        const QString older = _defaultRootPath(_folderNameFor(name));
        if (isDir(older))
            return older;
    }
    return std::nullopt;
}

bool FileServerController::_hasRealContent(const QString& folder)
{
    if (!isDir(folder))
        return false;
    QDir dir(folder);
    if (!dir.isReadable())
        return true;
    const auto names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(names.begin(), names.end(), [](const QString& name) {
        return !name.startsWith(QLatin1Char('.')) && !name.endsWith(QLatin1String(".part"));
    });
}

QCoro::Task<void> FileServerController::ensureDefaultRoot()
{
    if (!state().config.rootPath.isEmpty())
        co_return;
    auto legacy = _legacyRootPath();
    if (legacy && conflictingSlotRoot(*legacy))
        legacy.reset();
    if (legacy) {
        auto config = state().config;
        config.rootPath = *legacy;
        _update({.config = config});
        auto persisting = _persist();
        co_await std::move(persisting);
        if (_hasRealContent(*legacy)) {
            auto marking = markAccountJoin();
            co_await std::move(marking);
        }
        auto install = DesktopShareTarget::install(*legacy);
        co_await std::move(install);
        co_return;
    }
    auto root = _ensureDir(_defaultRootPath(_rootFolderName()));
    if (!root)
        root = _appDefaultRoot();
    if (!root || root->isEmpty())
        co_return;
    auto config = state().config;
    config.rootPath = *root;
    _update({.config = config});
    auto persisting = _persist();
    co_await std::move(persisting);
    auto install = DesktopShareTarget::install(*root);
    co_await std::move(install);
}

QCoro::Task<void> FileServerController::markAccountJoin()
{
    auto storing = _deps.routing.preferences().setValue(kFsJoinPending, _sk(kFsJoinPending.bareName()), true);
    co_await std::move(storing);
}

// --- account ---------------------------------------------------------------------

QCoro::Task<void> FileServerController::setAccount(QString login, QString password, QString deviceKey,
                                                   QString deviceName, QString preferredRelay)
{
    co_await ready();
    auto& prefs = _deps.routing.preferences();
    const auto slotList = _deps.routing.listAccountSlots();
    if (!login.trimmed().isEmpty()) {
        const QString wanted = login.trimmed().toLower();
        for (const auto& slot : slotList) {
            if (slot.clientId == _slotId || slot.email.trimmed().toLower() != wanted)
                continue;
            const QString note =
                QStringLiteral("setAccount: слоту ") + _slotId + QStringLiteral(" пытались применить личность \"") +
                login + QStringLiteral("\", которой владеет ДРУГОЙ слот — отклонено (защита от слияния папок)");
            if (_deps.noteError)
                _deps.noteError(note, QStringLiteral("FileServerController.setAccount"));
            else
                qCWarning(lcFileServer).noquote() << note;
            co_return;
        }
    }

    const QString relayKey = _sk(kFsPreferredRelay.bareName());
    const bool relayChanged = !preferredRelay.isEmpty() && preferredRelay != prefs.value(kFsPreferredRelay, relayKey);
    if (relayChanged) {
        auto storing = prefs.setValue(kFsPreferredRelay, relayKey, preferredRelay);
        co_await std::move(storing);
    }
    const bool passwordChanged = !password.isEmpty() && password != state().config.password;
    const auto& before = state();
    if (login == before.accountLogin && deviceKey == before.deviceKey && deviceName == before.deviceName &&
        before.accountSynced && !passwordChanged && !relayChanged)
        co_return;

    const QString oldToken = before.remoteToken();
    const QString oldDeviceKey = before.deviceKey;
    const QString oldDeviceName = before.deviceName;
    auto config = before.config;
    if (passwordChanged) {
        config.username = QStringLiteral("orbvane");
        config.password = password;
    }
    Changes changes{.config = config,
                    .accountLogin = login,
                    .deviceKey = deviceKey,
                    .deviceName = deviceName,
                    .accountSynced = true,
                    .clearError = true};
    if (relayChanged)
        changes.remoteRelayHost = preferredRelay;
    _update(changes);

    auto storingLogin = prefs.setValue(kFsAccountLogin, _sk(kFsAccountLogin.bareName()), login);
    co_await std::move(storingLogin);
    if (!login.trimmed().isEmpty()) {
        const auto own = std::find_if(slotList.begin(), slotList.end(),
                                      [&](const AccountSlot& slot) { return slot.clientId == _slotId; });
        if (own != slotList.end() && own->email.trimmed().isEmpty()) {
            auto meta = _deps.routing.updateSlotMeta(_slotId, login.trimmed());
            co_await std::move(meta);
        }
    }
    if (!deviceKey.isEmpty()) {
        auto storing = prefs.setValue(kFsDeviceKey, _sk(kFsDeviceKey.bareName()), deviceKey);
        co_await std::move(storing);
    }
    if (!deviceName.isEmpty()) {
        auto storing = prefs.setValue(kFsDeviceName, _sk(kFsDeviceName.bareName()), deviceName);
        co_await std::move(storing);
    }
    if (passwordChanged) {
        auto persisting = _persist();
        co_await std::move(persisting);
        if (state().running) {
            auto restarting = restart();
            co_await std::move(restarting);
        }
    }
    if (deviceKey != oldDeviceKey && _server) {
        // The old device's index is written out before the new one takes over.
        if (auto old = std::move(_index)) {
            auto flushing = old->flush();
            co_await std::move(flushing);
        }
        auto attaching = _attachIndex(*_server, state().config.rootPath);
        co_await std::move(attaching);
    }
    if (_server)
        _server->config().slotIdentity = state().slotIdentity();
    const auto& after = state();
    if (after.remoteToken() != oldToken || after.deviceKey != oldDeviceKey || after.deviceName != oldDeviceName ||
        relayChanged) {
        auto stopping = _stopAgent();
        co_await std::move(stopping);
        auto syncing = _syncAgent();
        co_await std::move(syncing);
    }
    auto shares = _syncShares();
    co_await std::move(shares);
    auto relay = autoSelectRelayIfUnset();
    co_await std::move(relay);
    _syncHealthTimer();
}

void FileServerController::noteAccountUnavailable()
{
    if (!state().accountLogin.isEmpty() && state().deviceKey.isEmpty())
        _update({.syncInfo = SyncInfo::of(SyncInfoKind::deviceNotRecognized)});
}

QCoro::Task<void> FileServerController::noteAccountDisownedThisDevice()
{
    if (state().accountLogin.isEmpty())
        co_return;
    if (state().config.remoteEnabled) {
        auto autostartOff = _deps.routing.disableRemoteAccessAutoStartForSlot(_slotId);
        co_await std::move(autostartOff);
        auto switching = setRemoteEnabled(false);
        co_await std::move(switching);
    }
    _update({.syncInfo = SyncInfo::of(SyncInfoKind::deviceRemovedFromAccount)});
}

// --- shared imports --------------------------------------------------------------

QString FileServerController::_destWithin(const QString& root, const std::optional<QString>& folder)
{
    if (!folder || folder->trimmed().isEmpty())
        return root;
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    const QString realFolder = QFileInfo(*folder).canonicalFilePath();
    if (realRoot.isEmpty() || realFolder.isEmpty() || !QFileInfo(realFolder).isDir())
        return root;
    if (realFolder != realRoot && realFolder.startsWith(realRoot + QLatin1Char('/')))
        return realFolder;
    return root;
}

QString FileServerController::_uniqueDest(const QString& folder, const QString& name)
{
    QString base = folder;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString direct = base + QLatin1Char('/') + name;
    if (!pathTaken(direct))
        return direct;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool split = dot > 0;
    const QString stem = split ? name.left(dot) : name;
    const QString extension = split ? name.mid(dot) : QString();
    for (int i = 2; i <= kMaxUniqueSuffix; ++i) {
        const QString candidate =
            base + QLatin1Char('/') + stem + QStringLiteral(" (") + QString::number(i) + QLatin1Char(')') + extension;
        if (!pathTaken(candidate))
            return candidate;
    }
    return base + QLatin1Char('/') + stem + QLatin1Char('-') + QString::number(qHash(name)) + extension;
}

QCoro::Task<int> FileServerController::importSharedFiles(QStringList paths, std::optional<QString> folder)
{
    if (paths.isEmpty())
        co_return 0;
    auto ensuring = ensureDefaultRoot();
    co_await std::move(ensuring);
    const QString root = state().config.rootPath;
    if (root.isEmpty()) {
        _update({.error = QStringLiteral("Выберите папку файл-сервера, чтобы принимать файлы")});
        co_return 0;
    }
    const QString dest = _destWithin(root, folder);
    int taken = 0;
    for (const auto& path : std::as_const(paths)) {
        if (!QFileInfo(path).isFile())
            continue;
        QString name = QFileInfo(path).fileName();
        if (name.isEmpty())
            name = QStringLiteral("file");
        const QString target = _uniqueDest(dest, name);
        // Large files copy off the loop.
        auto copying = QtConcurrent::run([path, target] { return QFile::copy(path, target); });
        if (!co_await std::move(copying))
            continue;
        QFile::remove(path);
        ++taken;
    }
    if (taken > 0)
        _update({.clearError = true});
    co_return taken;
}

QCoro::Task<int> FileServerController::importSharedText(QString text, std::optional<QString> folder)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return 0;
    auto ensuring = ensureDefaultRoot();
    co_await std::move(ensuring);
    const QString root = state().config.rootPath;
    if (root.isEmpty())
        co_return 0;
    const QString target = _uniqueDest(_destWithin(root, folder), kSharedTextName);
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(trimmed.toUtf8()) < 0 || !file.commit())
        co_return 0;
    _update({.clearError = true});
    co_return 1;
}

// --- generated values ------------------------------------------------------------

QString FileServerController::_randString(int n)
{
    // Bytes at or above the largest multiple of the alphabet's size are
    // drawn again, so every character is equally likely.
    const int size = int(kAlphabet.size());
    const int limit = 256 - 256 % size;
    QString text;
    text.reserve(n);
    while (text.size() < n) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            throw std::runtime_error("RAND_bytes failed");
        for (const unsigned char byte : bytes) {
            if (byte < limit && text.size() < n)
                text.append(kAlphabet.at(byte % size));
        }
    }
    return text;
}

QString FileServerController::_genPassword()
{
    return _randString(kPasswordLength);
}

QString FileServerController::_genCode()
{
    return _randString(kCodeLength);
}

} // namespace orbvane
