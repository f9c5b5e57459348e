/*
 * Wires one slot's parts around a shared context and runs its lifecycle, settings and trash
 * operations. Start and stop are queued through the lifecycle part, so their bodies do not
 * overlap. Most settings methods copy the config, change it, update the state, persist it and then
 * apply it to what is running. State updates made through the context come back to publishState(),
 * which notifies listeners before pushing the tray summary. The parts call each other through
 * hooks set up in the constructor, and teardown follows a fixed order.
 */
#include "core/fileserver/file_server_controller.h"

#include "core/files/file_trash.h"
#include "core/files/folder_index.h"
#include "core/files/manual_delete.h"
#include "core/fileserver/failure_text.h"
#include "core/fileserver/file_server_lifecycle.h"
#include "core/fileserver/file_server_slot_context.h"
#include "core/fileserver/folder_change_watch.h"
#include "core/fileserver/peer_directory.h"
#include "core/fileserver/relay_link.h"
#include "core/fileserver/share_agents.h"
#include "core/fileserver/sync_orchestrator.h"
#include "core/p2p/p2p_session_manager.h"
#include "core/storage/preference_keys.h"
#include "core/webdav/webdav_server.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

namespace orbvane {

using namespace prefkeys;

namespace {

// Passed to trashOr() when the trash is measured or emptied; deleteToTrash() passes
// trashRetentionDays() instead.
constexpr int kDefaultTrashDays = 3;

} // namespace

FileServerController::FileServerController(FileServerControllerDeps deps, QString slotId, QObject* parent)
    : ValueNotifier<FileServerState>(FileServerState(), parent)
{
    // Made first, because the parts below are constructed from *_ctx. Its two callbacks let them
    // read and publish the state without knowing this class.
    _ctx = std::make_unique<FileServerSlotContext>(
        std::move(deps), std::move(slotId),
        FileServerSlotContext::Notifier{[this]() -> const FileServerState& { return state(); },
                                        [this](FileServerState next) { publishState(std::move(next)); }});
    _server = std::make_unique<FileServerLifecycle>(*_ctx);
    // _sync is still null at this point, so the callback must not run before the constructor has
    // finished. The same holds for the relay hooks that use _watch and _shares.
    _peers = std::make_unique<PeerDirectory>(*_ctx, [this] { _sync->syncInBackground(); });
    _relay = std::make_unique<RelayLink>(
        *_ctx, RelayLink::Hooks{
                   .onConnected = [this] { auto background = onAgentConnected(); },
                   .onWake = [this] { _sync->syncInBackground(); },
                   .onP2pSignal = [this](const QVariantMap& signal) { onP2pSignal(signal); },
                   .onAgentChanged = [this] { _watch->syncAutoOff(_relay->agentSyncFlag().has_value()); },
                   .othersRunning = [this] { return _shares->anyRunning(); },
                   .onHealthTick = [this] { return onHealthTick(); },
               });
    _shares = std::make_unique<ShareAgents>(*_ctx, *_relay, [this] { return start(); });
    _sync = std::make_unique<SyncOrchestrator>(
        *_ctx, *_server, *_relay, *_peers,
        SyncOrchestrator::Hooks{
            .ensureBridge = [this](const QString& dev) { auto bridging = ensureBridge(dev); },
            .rootTaken = [this](const QString& root) { return conflictingSlotRoot(root).has_value(); },
        });
    _watch = std::make_unique<FolderChangeWatch>(*_ctx, *_server, *_sync,
                                                 FolderChangeWatch::Hooks{
                                                     .wakeOthers = [this] { _relay->notifyIndexChanged(); },
                                                     .onAutoOff = [this](int minutes) { onAutoOff(minutes); },
                                                 });
    // Uses publish() directly, so the initial state goes out without a push of the tray summary.
    publish(_server->initialState(_relay->apiRelay()));
    // Runs on its own; ready() waits for it.
    auto loading = _server->loadPassword();
}

FileServerController::~FileServerController()
{
    dispose();
}

const QString& FileServerController::slotId() const
{
    return _ctx->slotId();
}

QCoro::Task<void> FileServerController::ready()
{
    auto waiting = _server->ready();
    co_await std::move(waiting);
}

void FileServerController::publishState(FileServerState state)
{
    publish(std::move(state));
    _server->pushTraySummary();
}

void FileServerController::showState(FileServerState state)
{
    _ctx->setState(std::move(state));
}

// --- lifecycle -------------------------------------------------------------------

QCoro::Task<void> FileServerController::start()
{
    // The lambda is not a coroutine itself: it only returns startBody()'s task, so its capture
    // need not outlive the call.
    auto running = _server->serialize([this]() -> QCoro::Task<void> { return startBody(); });
    co_await std::move(running);
}

QCoro::Task<void> FileServerController::stop()
{
    auto running = _server->serialize([this]() -> QCoro::Task<void> { return stopBody(); });
    co_await std::move(running);
}

QCoro::Task<void> FileServerController::restart()
{
    // Stop and start enter the queue as two separate entries. Since both queue themselves,
    // restart() must not be awaited from inside startBody() or stopBody(), which would then wait
    // for work queued behind them.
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

QCoro::Task<void> FileServerController::startBody()
{
    // co_await is not allowed inside a catch handler, so the failure is kept here and the cleanup
    // that has to wait runs after the try block.
    std::exception_ptr failure;
    try {
        auto binding = _server->bind();
        // A false from bind() ends the start quietly: no error is set here, nothing is released
        // and the state stays as it was.
        if (!co_await std::move(binding))
            co_return;
        WebDavServer& server = *_server->server();
        const int bound = server.boundPort();
        const auto addresses = _peers->enumerateAddresses(bound);
        // Published before the flag, agent and share steps, so these already see a running server.
        // If one of them throws, the failure path below takes it back. The URLs are built from the
        // port the listener really has, not from config.port.
        _ctx->update({.running = true, .boundPort = bound, .lanUrls = addresses.lan, .clearError = true});
        _peers->publishDirectEndpoints(server, addresses);
        auto flagging = _server->setRunningFlag(true);
        co_await std::move(flagging);
        auto autoRemote = _server->maybeAutoEnableRemoteOnce();
        co_await std::move(autoRemote);
        auto agent = _relay->syncAgent();
        co_await std::move(agent);
        auto shares = _shares->sync();
        co_await std::move(shares);
        _watch->start();
        _watch->startPeriodic();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Whatever the start made goes again, so that the next start() binds
    // afresh instead of finding a half-started server.
    const QString text = fileserver::failureText(failure);
    _ctx->log(QStringLiteral("запуск не удался: ") + text);
    // A failure of the cleanup is only logged, so that the error shown and rethrown below is the
    // one that broke the start.
    try {
        auto releasing = releaseServer();
        co_await std::move(releasing);
    } catch (const std::exception& e) {
        _ctx->log(QStringLiteral("освобождение после неудачного запуска: ") + QString::fromUtf8(e.what()));
    }
    _ctx->update({.running = false,
                  .lanUrls = QStringList(),
                  .remoteConnected = false,
                  .error = QStringLiteral("Не удалось запустить: ") + text});
    std::rethrow_exception(failure);
}

QCoro::Task<void> FileServerController::stopBody()
{
    auto releasing = releaseServer();
    co_await std::move(releasing);
    _ctx->update({.running = false, .lanUrls = QStringList(), .remoteConnected = false, .clearError = true});
    // The agents stopped while the server still counted as running.
    _relay->syncHealthTimer();
}

QCoro::Task<void> FileServerController::releaseServer()
{
    // The watch goes first, so that folder changes ask for no more work, then the agents, and the
    // server they lead to goes last. This also runs after a start that broke off early, so each
    // step has to accept a part that was never started.
    _watch->stop();
    _watch->stopPeriodic();
    auto agent = _relay->stopAgent();
    co_await std::move(agent);
    // Without the agent no new signal makes another manager; the bridges
    // serve from the server stopped below.
    dropP2p();
    auto shares = _shares->stopAll();
    co_await std::move(shares);
    auto releasing = _server->release();
    co_await std::move(releasing);
}

void FileServerController::dispose()
{
    // The destructor calls dispose() as well, so after an explicit call this guard makes the
    // second one a no-op.
    if (_ctx->disposed())
        return;
    // Unlike releaseServer(), nothing here is awaited, which lets the destructor use it. The
    // context is marked before the bridges, agents and server go, so code that runs while they
    // close can already see disposed().
    _watch->dispose();
    _sync->dispose();
    _ctx->markDisposed();
    // Destroying the bridges, the agents and the server closes their
    // channels, sockets and the listener at once.
    dropP2p();
    _relay->dispose();
    _shares->dispose();
    _server->dispose();
}

// --- settings --------------------------------------------------------------------

QCoro::Task<void> FileServerController::persistAndRestart()
{
    // persist() takes no argument, so callers must have put the new config into the state before
    // calling this. A stopped server is left stopped and gets the new values at its next start.
    auto persisting = _server->persist();
    co_await std::move(persisting);
    if (state().running) {
        auto restarting = restart();
        co_await std::move(restarting);
    }
}

QCoro::Task<void> FileServerController::setPort(int port)
{
    // Both ends are accepted, while 0 and 65536 throw. As this is a coroutine, the caller gets the
    // exception when awaiting the task, not at the call.
    if (port < 1 || port > 65535)
        throw std::invalid_argument("Порт должен быть от 1 до 65535");
    // The config is copied and persisted as a whole, so the copy is taken only once the password
    // has been loaded into it.
    co_await ready();
    auto config = state().config;
    config.port = port;
    _ctx->update({.config = config});
    auto applying = persistAndRestart();
    co_await std::move(applying);
}

QCoro::Task<void> FileServerController::setCredentials(QString username, QString password)
{
    co_await ready();
    auto config = state().config;
    config.username = username;
    config.password = password;
    _ctx->update({.config = config});
    auto applying = persistAndRestart();
    co_await std::move(applying);
}

QCoro::Task<void> FileServerController::setReadOnly(bool readOnly)
{
    if (state().config.readOnly == readOnly)
        co_return;
    auto config = state().config;
    config.readOnly = readOnly;
    _ctx->update({.config = config});
    auto persisting = _server->persist();
    co_await std::move(persisting);
    // The flag is changed in the live server's own config, so unlike a new port or password it
    // needs no restart. The server is looked up after the await, because it may have stopped
    // meanwhile.
    if (WebDavServer* server = _server->server())
        server->config().readOnly = readOnly;
}

QCoro::Task<void> FileServerController::setRemoteEnabled(bool on, bool byUser)
{
    // Only a switch-off by the user also disables the slot's autostart; the automatic one in
    // onAutoOff() leaves it in place.
    if (!on && byUser) {
        auto autostartOff = _ctx->routing().disableRemoteAccessAutoStartForSlot(slotId());
        co_await std::move(autostartOff);
    }
    // Copied after the await above: an earlier copy could write back settings that were changed in
    // the meantime.
    auto config = state().config;
    config.remoteEnabled = on;
    FileServerState::Changes changes{.config = config, .clearError = true};
    // Any choice by the user, on or off, ends the "enabled automatically" mark.
    if (byUser)
        changes.remoteAutoEnabled = false;
    _ctx->update(changes);
    auto persisting = _server->persist();
    co_await std::move(persisting);
    auto agent = _relay->syncAgent();
    co_await std::move(agent);
}

QCoro::Task<void> FileServerController::setRemoteAutoOffMinutes(int minutes)
{
    // Negative values count as 0, so -5 is stored as "never switches off".
    const int wanted = std::max(minutes, 0);
    if (state().config.remoteAutoOffMinutes == wanted)
        co_return;
    auto config = state().config;
    config.remoteAutoOffMinutes = wanted;
    _ctx->update({.config = config, .clearError = true});
    auto persisting = _server->persist();
    co_await std::move(persisting);
    // Brings the auto-off timer in line with the new minutes at once, with the same agent test as
    // the onAgentChanged hook.
    _watch->syncAutoOff(_relay->agentSyncFlag().has_value());
}

QCoro::Task<void> FileServerController::regeneratePassword()
{
    co_await ready();
    auto config = state().config;
    config.password = FileServerLifecycle::generatePassword();
    _ctx->update({.config = config});
    auto applying = persistAndRestart();
    co_await std::move(applying);
}

void FileServerController::onAutoOff(int minutes)
{
    // The lambda is a temporary that is gone once the call returns, while its coroutine may still
    // be suspended. Captures would die with it, so the pointer and the minutes are passed as
    // parameters, which the coroutine keeps in its own frame.
    auto switching = [](QPointer<FileServerController> self, int armed) -> QCoro::Task<void> {
        // Not by the user: the slot's remote-access autostart stays.
        auto off = self->setRemoteEnabled(false);
        co_await std::move(off);
        // The controller may have been deleted during the wait. The message is set only now
        // because setRemoteEnabled() clears the error.
        if (self)
            self->_ctx->update({.error = QStringLiteral("Удалённый доступ автоматически выключен через ") +
                                         QString::number(armed) + QStringLiteral(" мин.")});
    }(QPointer<FileServerController>(this), minutes);
}

// --- trash -----------------------------------------------------------------------

int FileServerController::trashRetentionDays() const
{
    return _server->trashRetentionDays();
}

QCoro::Task<void> FileServerController::setTrashRetentionDays(int days)
{
    auto storing = _server->setTrashRetentionDays(days);
    co_await std::move(storing);
}

QCoro::Task<qint64> FileServerController::refreshTrashSize()
{
    const QString root = state().config.rootPath;
    // Without a root the answer is 0 and the trashBytes in the state is not touched.
    if (root.isEmpty())
        co_return 0;
    const auto trash = _server->trashOr(root, kDefaultTrashDays);
    auto measuring = trash->sizeBytes();
    const qint64 bytes = co_await std::move(measuring);
    _ctx->update({.trashBytes = bytes});
    co_return bytes;
}

QCoro::Task<void> FileServerController::emptyTrash()
{
    const QString root = state().config.rootPath;
    if (root.isEmpty())
        co_return;
    const auto trash = _server->trashOr(root, kDefaultTrashDays);
    auto emptying = trash->empty();
    co_await std::move(emptying);
    // Measures again, so that the state shows what is really left after emptying.
    auto measuring = refreshTrashSize();
    co_await std::move(measuring);
}

QCoro::Task<bool> FileServerController::deleteToTrash(QString path)
{
    const QString root = state().config.rootPath;
    if (root.isEmpty())
        co_return false;
    const auto trash = _server->trashOr(root, trashRetentionDays());
    // Held for the call: a stop during the move must not free the index.
    const auto index = _server->index();
    auto deleting = deleteToTrashAndMarkIndex(path, index.get(), *trash);
    co_return co_await std::move(deleting);
}

} // namespace orbvane
