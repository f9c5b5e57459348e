/*
 * Runs one slot's file server: it loads the stored settings and the password, binds the WebDAV
 * server with its index and trash, and takes all of that down again. Settings live in the state
 * behind `_ctx`, so a method reads the current config from there, publishes a changed copy, and
 * writes preferences separately. A shared gate holds back `persist()` and `bind()` until the
 * password read has ended. `attachIndex()` fills the server's config both for a fresh bind and for
 * a change of device key, and `release()` undoes a bind, including one that stopped halfway.
 */
#include "core/fileserver/file_server_lifecycle.h"
#include "core/fileserver/failure_text.h"

#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "core/diagnostics/error_reporter.h"
#include "core/files/file_trash.h"
#include "core/files/folder_index.h"
#include "core/fileserver/desktop_share_target.h"
#include "core/fileserver/file_server_paths.h"
#include "core/fileserver/file_server_slot_context.h"
#include "core/storage/preference_keys.h"
#include "core/util/async_gate.h"
#include "core/webdav/webdav_server.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <exception>

namespace orbvane {

using namespace prefkeys;

namespace {

constexpr int kPasswordLength = 8;
constexpr int kCodeLength = 6;
const QString kTrayMethod = QStringLiteral("setTallowickTray");

} // namespace

FileServerLifecycle::FileServerLifecycle(FileServerSlotContext& ctx)
    : _ctx(ctx), _secrets(ctx.prefs(), ctx.deps().keychain), _passwordLoaded(std::make_shared<AsyncGate>())
{
}

FileServerLifecycle::~FileServerLifecycle() = default;

// The result is only returned: it reaches the keychain when a config holding it goes through
// `persist()`.
QString FileServerLifecycle::generatePassword()
{
    return fileserver::randomCode(kPasswordLength);
}

// --- loading and persisting ------------------------------------------------------

FileServerState FileServerLifecycle::initialState(const QString& relay)
{
    FileServerState initial;
    FileServerConfig& config = initial.config;
    config.rootPath = _ctx.value(kFsRoot);
    config.username = _ctx.value(kFsUser);
    // Without a stored port the slot gets the default that routing assigns to its id.
    config.port = int(_ctx.value(kFsPort).value_or(_ctx.routing().defaultPortForSlot(_ctx.slotId())));
    config.remoteEnabled = _ctx.value(kFsRemoteEnabled);
    config.remoteAutoOffMinutes = int(_ctx.value(kFsRemoteAutoOffMin));
    config.readOnly = _ctx.value(kFsReadOnly);
    // The password is a secret: loadPassword reads it from the keychain.
    initial.remoteCode = loadCode();
    initial.accountLogin = _ctx.value(kFsAccountLogin);
    initial.deviceKey = _ctx.value(kFsDeviceKey);
    initial.deviceName = _ctx.value(kFsDeviceName);
    initial.remoteRelayHost = relay;
    initial.shares = FolderShare::decodeList(_ctx.value(kFsFolderShares));
    initial.syncEnabled = _ctx.value(kFsSyncDevices);
    return initial;
}

QString FileServerLifecycle::loadCode()
{
    const QString stored = _ctx.value(kFsRemoteCode);
    // A stored code of six or more characters is kept as it is; an absent or shorter one, say of
    // four characters, is replaced by a fresh one.
    if (stored.size() >= kCodeLength)
        return stored;
    const QString code = fileserver::randomCode(kCodeLength);
    // Stored at once in memory; the file write completes on its own.
    auto storing = _ctx.setValue(kFsRemoteCode, code);
    return code;
}

QCoro::Task<void> FileServerLifecycle::loadPassword()
{
    // The object may be destroyed while the keychain read is suspended, so members are touched
    // after the await only if this pointer is still set.
    QPointer<FileServerLifecycle> self(this);
    // A shared copy of the gate lets this frame open it at the end even when the object is gone,
    // which releases whoever still waits on it.
    auto gate = _passwordLoaded;
    std::optional<QString> stored;
    std::exception_ptr failure;
    // A copy in this frame: the read may end after the controller is gone.
    SecretValues secrets = _secrets;
    try {
        auto reading = secrets.read(_ctx.scoped(kFsPass.bareName()));
        stored = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (failure) {
            // A new password now would replace the user's real one at the
            // next persist: the slot stays without one and says why.
            const QString text = fileserver::failureText(failure);
            _ctx.log(QStringLiteral("пароль не прочитан из связки ключей: ") + text);
            _ctx.update({.error = QStringLiteral("Связка ключей недоступна: ") + text});
        } else {
            auto config = _ctx.state().config;
            // An absent and an empty password are treated alike: a new one is made. It exists only
            // in the state until `persist()` writes it.
            config.password = stored && !stored->isEmpty() ? *stored : generatePassword();
            _ctx.update({.config = config});
        }
    }
    // Opened after a failure as well as a success; otherwise `persist()` and `bind()` would wait
    // forever once the keychain refused a read.
    gate->open();
}

QCoro::Task<void> FileServerLifecycle::ready()
{
    // The local copy keeps the gate alive for this frame while it waits, independent of the
    // object's lifetime.
    auto gate = _passwordLoaded;
    co_await gate->wait();
}

QCoro::Task<void> FileServerLifecycle::persist()
{
    // The wait comes before the config is read, so the copy below already holds the loaded
    // password and not the blank from `initialState()`.
    co_await ready();
    // One snapshot feeds all the writes below. A state change during one of the awaits is not
    // mixed in; it needs a `persist()` of its own.
    const auto config = _ctx.state().config;
    auto root = _ctx.setValue(kFsRoot, config.rootPath);
    co_await std::move(root);
    auto user = _ctx.setValue(kFsUser, config.username);
    co_await std::move(user);
    // An empty password would delete the keychain item.
    if (!config.password.isEmpty()) {
        auto pass = _secrets.write(_ctx.scoped(kFsPass.bareName()), config.password);
        co_await std::move(pass);
    }
    auto port = _ctx.setValue(kFsPort, qint64(config.port));
    co_await std::move(port);
    auto remote = _ctx.setValue(kFsRemoteEnabled, config.remoteEnabled);
    co_await std::move(remote);
    auto autoOff = _ctx.setValue(kFsRemoteAutoOffMin, qint64(config.remoteAutoOffMinutes));
    co_await std::move(autoOff);
    auto readOnly = _ctx.setValue(kFsReadOnly, config.readOnly);
    co_await std::move(readOnly);
}

// --- start and stop --------------------------------------------------------------

QCoro::Task<void> FileServerLifecycle::serialize(std::function<QCoro::Task<void>()> body)
{
    // `bind()` and `release()` do not queue themselves, so they take turns only when they are
    // called from a body passed in here.
    auto running = _chain.run(std::move(body));
    co_await std::move(running);
}

QCoro::Task<bool> FileServerLifecycle::bind()
{
    co_await ready();
    // Already bound: false is returned with no error set, unlike the two refusals below, which put
    // their reason in the state.
    if (_server)
        co_return false;
    const auto config = _ctx.state().config;
    if (!config.isConfigured()) {
        _ctx.update({.error = QStringLiteral("Выберите папку и задайте пароль")});
        co_return false;
    }
    auto install = DesktopShareTarget::install(config.rootPath);
    co_await std::move(install);
    if (config.rootPath.isEmpty() || !QFileInfo(config.rootPath).isDir()) {
        _ctx.update({.error = QStringLiteral("Папка недоступна: ") + config.rootPath});
        co_return false;
    }

    // The server stays in a local until it has started. If the index or the start throws,
    // `_server` is still null, while `_index` and `_trash` may already be set and are left for
    // `release()` to clear.
    auto server = std::make_unique<WebDavServer>(_ctx.executors(), _ctx.deps().hashCache);
    auto& serverConfig = server->config();
    serverConfig.root = config.rootPath;
    serverConfig.user = config.username;
    serverConfig.password = config.password;
    serverConfig.port = quint16(config.port);
    serverConfig.lang = _ctx.effectiveLang();
    serverConfig.readOnly = config.readOnly;
    serverConfig.slotIdentity = _ctx.state().slotIdentity();
    serverConfig.directEndpoints = {};
    serverConfig.bindAddress = _ctx.deps().bindAddress;
    serverConfig.syncEnabled = _ctx.state().syncEnabled;
    // The index and the trash must be in the server's config before `start()` opens the listener,
    // so that the first request already finds them.
    auto attaching = attachIndex(*server, config.rootPath);
    co_await std::move(attaching);
    auto binding = server->start();
    co_await std::move(binding);
    _server = std::move(server);

    // The server may listen on another port than the one asked for. With 8080 configured and 8081
    // bound, both the state and the stored key become 8081, so the next start asks for 8081.
    const int bound = _server->boundPort();
    if (bound != config.port) {
        // The config is read from the state again, because it may have changed during the awaits
        // since the first copy; only the port is replaced.
        auto moved = _ctx.state().config;
        moved.port = bound;
        _ctx.update({.config = moved});
        auto storing = _ctx.setValue(kFsPort, qint64(bound));
        co_await std::move(storing);
    }
    co_return true;
}

QCoro::Task<void> FileServerLifecycle::release()
{
    // Moving the pointer out empties `_server` before the first await, so `server()` returns null
    // during the stop and a second call finds nothing to stop.
    if (auto server = std::move(_server)) {
        auto stopping = server->stop();
        co_await std::move(stopping);
    }
    // The index is flushed after the server has stopped, so that changes from its last requests
    // are written too. This also runs when a failed bind left an index but no server.
    if (auto index = std::move(_index)) {
        auto flushing = index->flush();
        co_await std::move(flushing);
    }
    // From here `trashOr()` builds a separate trash for its caller until the next bind.
    _trash.reset();
    auto flagging = setRunningFlag(false);
    co_await std::move(flagging);
}

QCoro::Task<void> FileServerLifecycle::setRunningFlag(bool running)
{
    // Only the slot's own key: the bare key is the legacy slot's flag, and
    // another slot writing it would change the legacy slot's tray entry.
    auto storing = _ctx.setValue(kFsRunning, running);
    co_await std::move(storing);
}

QCoro::Task<void> FileServerLifecycle::maybeAutoEnableRemoteOnce()
{
    if (_ctx.value(kFsRemoteAutoOnce))
        co_return;
    // The marker is spent before the check below, even if remote access is already on. A user who
    // turns it off later will therefore not have it switched on again.
    auto marking = _ctx.setValue(kFsRemoteAutoOnce, true);
    co_await std::move(marking);
    if (_ctx.state().config.remoteEnabled)
        co_return;
    auto config = _ctx.state().config;
    config.remoteEnabled = true;
    _ctx.update({.config = config, .remoteAutoEnabled = true});
    _ctx.log(QStringLiteral("удалённый доступ включён автоматически при первом запуске слота"));
    // `persist()` writes the whole config from the state, so the update above has to come first.
    auto persisting = persist();
    co_await std::move(persisting);
}

QCoro::Task<void> FileServerLifecycle::reattachIndex()
{
    // Without a running server there is nothing to exchange; the next `bind()` picks up the
    // current device key by itself.
    if (!_server)
        co_return;
    // The old device's index is written out before the new one takes over.
    if (auto old = std::move(_index)) {
        auto flushing = old->flush();
        co_await std::move(flushing);
    }
    // The device key is read from the state inside this call, so a new key must be published
    // before `reattachIndex()` runs.
    auto attaching = attachIndex(*_server, _ctx.state().config.rootPath);
    co_await std::move(attaching);
}

QCoro::Task<void> FileServerLifecycle::attachIndex(WebDavServer& server, QString root)
{
    const QString deviceKey = _ctx.state().deviceKey;
    // Stays null when indexing is off for the slot or no device key is known. That null is also
    // put into the server's config, so an index from an earlier key does not linger there.
    std::shared_ptr<FolderIndex> index;
    if (_ctx.value(kFsSyncIndexed) && !deviceKey.isEmpty()) {
        FolderIndex::Options options;
        options.stateDir = _ctx.deps().stateDir;
        index = std::make_shared<FolderIndex>(deviceKey, root, _ctx.deps().hashCache, options);
        // Loading precedes the migration, which looks paths up in the index and adds tombstones to
        // it.
        auto loading = index->load();
        co_await std::move(loading);
        auto migrating = migrateManifestsToIndex(*index);
        co_await std::move(migrating);
    }
    // Published only after load and migration, so `index()` does not hand out a half-prepared one.
    _index = index;
    server.config().index = index;
    _trash = std::make_shared<FileTrash>(root, trashRetentionDays());
    server.config().trash = _trash;
    auto chrome = _trash->ensureChrome();
    co_await std::move(chrome);
}

QCoro::Task<void> FileServerLifecycle::migrateManifestsToIndex(FolderIndex& index)
{
    auto& prefs = _ctx.prefs();
    if (_ctx.value(kFsIndexMigrated))
        co_return;
    // Marked before the work starts, so a scan that fails below does not make the migration run
    // again at the next bind.
    auto marking = _ctx.setValue(kFsIndexMigrated, true);
    co_await std::move(marking);
    // The scan tells the index what is on disk now. Without it, files that still exist could look
    // missing below and be marked as deleted.
    auto scanning = index.scan();
    co_await std::move(scanning);

    // Merges the slot's manifests, so a path listed in several counts once. With lists {a.txt,
    // b.txt} and {b.txt} and only a.txt in the index, b.txt alone gets a tombstone.
    QSet<QString> seen;
    for (const auto& key : prefs.keys()) {
        if (!key.startsWith(QLatin1String(kFsSyncManifestPrefix)) || !_ctx.isOwnKey(key))
            continue;
        // A key of the wrong type is logged and passed over, and the remaining manifests still
        // count.
        try {
            for (const auto& path : prefs.getStringList(key).value_or(QStringList()))
                seen.insert(path);
        } catch (const PreferenceTypeError& e) {
            _ctx.log(QStringLiteral("список путей ") + key + QStringLiteral(" не прочитан: ") +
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

QCoro::Task<void> FileServerLifecycle::scanIndex(QString failureNote)
{
    // Guards the log call only: the scan works on its own reference to the index and may finish
    // after the object is gone.
    QPointer<FileServerLifecycle> self(this);
    // Held for the scan: a stop meanwhile must not free the index.
    const auto index = _index;
    if (!index)
        co_return;
    try {
        auto scanning = index->scan();
        co_await std::move(scanning);
    } catch (const std::exception& e) {
        if (self)
            _ctx.log(failureNote + QString::fromUtf8(e.what()));
    }
}

void FileServerLifecycle::dispose()
{
    // Unlike `release()`, this neither flushes the index nor lowers the stored running flag.
    _server.reset();
}

// --- trash -----------------------------------------------------------------------

std::shared_ptr<FileTrash> FileServerLifecycle::trashOr(const QString& root, int days) const
{
    // `root` and `days` matter only when no trash is attached; an existing one keeps its own
    // settings.
    return _trash ? _trash : std::make_shared<FileTrash>(root, days);
}

int FileServerLifecycle::trashRetentionDays() const
{
    return int(_ctx.value(kFsTrashDays));
}

QCoro::Task<void> FileServerLifecycle::setTrashRetentionDays(int days)
{
    // Negative values are stored as 0.
    const int kept = std::max(days, 0);
    auto storing = _ctx.setValue(kFsTrashDays, qint64(kept));
    co_await std::move(storing);
    const QString root = _ctx.state().config.rootPath;
    if (root.isEmpty())
        co_return;
    // The retention is given at construction, so a change needs a new object, and the running
    // server must be pointed at it.
    _trash = std::make_shared<FileTrash>(root, kept);
    if (_server)
        _server->config().trash = _trash;
    // The retention is not part of the state, so the unchanged state is published again to notify
    // its observers.
    _ctx.setState(_ctx.state());
}

// --- tray summary ----------------------------------------------------------------

void FileServerLifecycle::pushTraySummary()
{
    auto& routing = _ctx.routing();
    auto traySlots = routing.tallowickTraySlots();
    if (traySlots.isEmpty())
        return;
    const auto& current = _ctx.state();
    for (auto& entry : traySlots) {
        // `toMap()` yields a copy, so the edited map has to be assigned back to the entry. Entries
        // of other slots stay as routing supplied them.
        auto map = entry.toMap();
        if (map.value(QStringLiteral("clientId")).toString() != _ctx.slotId())
            continue;
        map[QStringLiteral("fsRunning")] = current.running;
        map[QStringLiteral("fsRemote")] = current.config.remoteEnabled;
        map[QStringLiteral("syncEnabled")] = current.syncEnabled;
        map[QStringLiteral("syncing")] = current.syncing;
        entry = map;
    }
    if (_lastTraySlots == traySlots)
        return;
    // Recorded before the send completes, so another call with the same summary does not send it
    // twice; `sendTraySlots()` clears it after a failure.
    _lastTraySlots = traySlots;
    if (!_ctx.deps().messenger)
        return;
    ErrorReporter::runDetached(sendTraySlots(QVariantMap{{QStringLiteral("slots"), traySlots},
                                                         {QStringLiteral("accounts"), qint64(routing.accountCount())},
                                                         {QStringLiteral("enabled"), routing.tallowickTrayAllowed()}}));
}

QCoro::Task<void> FileServerLifecycle::sendTraySlots(QVariantMap arguments)
{
    QPointer<FileServerLifecycle> self(this);
    MethodChannel channel(QStringLiteral("orbvane/vpn"), *_ctx.deps().messenger);
    // Stays false when the plugin is missing, so the summary then counts as delivered and is not
    // sent again until it changes.
    bool failed = false;
    try {
        auto sending = channel.invokeMethod(kTrayMethod, arguments);
        co_await std::move(sending);
    } catch (const MissingPluginException&) {
        // A runner without the tray bridge: nothing to mirror to.
    } catch (const std::exception& e) {
        failed = true;
        if (self)
            _ctx.log(QStringLiteral("сводка для трея не отправлена: ") + QString::fromUtf8(e.what()));
    }
    // Sent again with the next change.
    if (failed && self)
        _lastTraySlots.reset();
}

} // namespace orbvane
