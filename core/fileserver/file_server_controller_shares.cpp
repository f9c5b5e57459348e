// FileServerController: folder shares, each served through a relay agent of
// its own under the share's token, confined to its folder.
#include "core/fileserver/file_server_controller.h"
#include "core/fileserver/share_path.h"
#include "core/relay/remote_access_agent.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"

#include <QFileInfo>
#include <QPointer>

namespace orbvane {

using namespace prefkeys;

namespace {

constexpr int kShareIdLength = 10;
constexpr int kShareTokenLength = 16;
const QString kOutsideRoot = QStringLiteral("Папка должна быть внутри основной папки");

std::optional<FolderShare> findShare(const QList<FolderShare>& shares, const QString& id)
{
    for (const FolderShare& share : shares)
        if (share.id == id)
            return share;
    return std::nullopt;
}

} // namespace

// The path is first made relative to the root, then compared for an exact match, so a folder
// inside a shared folder does not count as shared itself. Disabled shares match too, which
// addFolderShare relies on to revive them.
std::optional<FolderShare> FileServerController::shareForPath(const QString& path) const
{
    const auto sub = SharePath::subpathUnder(state().config.rootPath, path);
    if (!sub)
        return std::nullopt;
    for (const FolderShare& share : state().shares)
        if (share.subpath == *sub)
            return share;
    return std::nullopt;
}

// Returns the id of the share that now covers the folder. An unset root or a blank path gives
// nullopt silently; a path outside the root also sets the error in the state. Adding the same
// folder twice gives the same id.
QCoro::Task<std::optional<QString>> FileServerController::addFolderShare(QString path)
{
    const QString root = state().config.rootPath;
    if (root.isEmpty() || path.trimmed().isEmpty())
        co_return std::nullopt;
    const auto sub = SharePath::subpathUnder(root, path.trimmed());
    if (!sub) {
        _update({.error = kOutsideRoot});
        co_return std::nullopt;
    }
    // An existing share is reused with its token, so links already handed out keep their token. A
    // disabled one is switched on again first.
    if (const auto existing = shareForPath(path.trimmed())) {
        if (!existing->enabled) {
            auto enabling = setFolderShareEnabled(existing->id);
            co_await std::move(enabling);
        }
        co_return existing->id;
    }
    // A new share starts read-only; setFolderShareReadOnly opens it for writing. Sharing the root
    // itself gives an empty subpath, so the name is then taken from the root path.
    FolderShare share{
        .id = _randString(kShareIdLength),
        .name = SharePath::basename(sub->isEmpty() ? root : *sub),
        .subpath = *sub,
        .token = _randString(kShareTokenLength),
        .enabled = true,
        .readOnly = true,
    };
    auto shares = state().shares;
    shares.append(share);
    _update({.shares = shares});
    // Must follow the update: _persistShares encodes the list found in the state, not the local
    // copy.
    auto persisting = _persistShares();
    co_await std::move(persisting);
    auto starting = _startOrSyncShares();
    co_await std::move(starting);
    co_return share.id;
}

// _syncShares wants no agent while the state says the server is not running, so a stopped server
// has to be started instead of synced.
QCoro::Task<void> FileServerController::_startOrSyncShares()
{
    if (!state().running) {
        auto starting = start();
        co_await std::move(starting);
    } else {
        auto syncing = _syncShares();
        co_await std::move(syncing);
    }
}

// The agent goes first, then the list entry and its status in one update, then the stored list.
// _stopShare writes a status for the id, so clearing the status before it would leave an entry
// behind.
QCoro::Task<void> FileServerController::removeFolderShare(QString id)
{
    QPointer<FileServerController> self(this);
    auto stopping = _stopShare(id);
    co_await std::move(stopping);
    // The controller may be destroyed during the wait. The pointer is tested first because reading
    // _disposed needs a live object.
    if (!self || _disposed)
        co_return;
    auto shares = state().shares;
    shares.removeIf([&](const FolderShare& share) { return share.id == id; });
    auto statuses = state().shareStatus;
    statuses.remove(id);
    _update({.shares = shares, .shareStatus = statuses});
    auto persisting = _persistShares();
    co_await std::move(persisting);
}

// Only switches a share on; an unknown id does nothing. A share that already has an agent keeps
// it, as _syncShares starts only those without one.
QCoro::Task<void> FileServerController::setFolderShareEnabled(QString id)
{
    auto share = findShare(state().shares, id);
    if (!share)
        co_return;
    share->enabled = true;
    auto replacing = _replaceShare(*share);
    co_await std::move(replacing);
    auto starting = _startOrSyncShares();
    co_await std::move(starting);
}

QCoro::Task<void> FileServerController::setFolderShareReadOnly(QString id, bool readOnly)
{
    auto share = findShare(state().shares, id);
    if (!share)
        co_return;
    share->readOnly = readOnly;
    auto replacing = _replaceShare(*share);
    co_await std::move(replacing);
    // The agent got the read-only flag in its config when it was created, so a running one is
    // stopped and _syncShares builds another from the changed share. Without an agent the new flag
    // simply waits for the next start.
    if (_shareAgents.contains(id)) {
        auto stopping = _stopShare(id);
        co_await std::move(stopping);
        auto syncing = _syncShares();
        co_await std::move(syncing);
    }
}

QCoro::Task<void> FileServerController::regenerateFolderShareToken(QString id)
{
    auto share = findShare(state().shares, id);
    if (!share)
        co_return;
    share->token = _randString(kShareTokenLength);
    auto replacing = _replaceShare(*share);
    co_await std::move(replacing);
    // The old token stops working once its agent is gone.
    if (_shareAgents.contains(id)) {
        // Stopping has to come before the sync: _syncShares passes over a share that still has an
        // agent, and the old token would stay in use.
        auto stopping = _stopShare(id);
        co_await std::move(stopping);
        auto syncing = _syncShares();
        co_await std::move(syncing);
    }
}

QCoro::Task<void> FileServerController::_replaceShare(FolderShare share)
{
    // Works on a copy of the current list and swaps the entry with the same id, keeping its place.
    // If the id is gone by now, nothing is added back, though the list is still stored.
    auto shares = state().shares;
    for (FolderShare& existing : shares)
        if (existing.id == share.id)
            existing = share;
    _update({.shares = shares});
    auto persisting = _persistShares();
    co_await std::move(persisting);
}

QCoro::Task<void> FileServerController::_persistShares()
{
    auto storing = _deps.routing.preferences().setValue(kFsFolderShares, _sk(kFsFolderShares.bareName()),
                                                        FolderShare::encodeList(state().shares));
    co_await std::move(storing);
}

// Brings the agents in line with the share list in three steps: drop shares whose folder is gone,
// start or stop an agent per remaining share, then stop agents whose share is no longer listed.
QCoro::Task<void> FileServerController::_syncShares()
{
    QPointer<FileServerController> self(this);
    auto pruning = _pruneMissingShares();
    co_await std::move(pruning);
    if (!self || _disposed)
        co_return;
    // A copy, because the awaits below let other calls replace the list in the state during the
    // loop.
    const auto shares = state().shares;
    for (const FolderShare& share : shares) {
        const bool wanted = share.enabled && state().running;
        const bool has = _shareAgents.contains(share.id);
        if (wanted && !has) {
            auto starting = _startShare(share);
            co_await std::move(starting);
        } else if (!wanted && has) {
            auto stopping = _stopShare(share.id);
            co_await std::move(stopping);
        }
        if (!self || _disposed)
            co_return;
    }
    // The ids are gathered before anything is stopped, since _stopShare erases from the map being
    // walked here. The lookup uses the current state, so shares removed during the loop above are
    // caught as well.
    QStringList orphans;
    for (const auto& entry : _shareAgents)
        if (!findShare(state().shares, entry.first))
            orphans.append(entry.first);
    for (const QString& id : orphans) {
        auto stopping = _stopShare(id);
        co_await std::move(stopping);
        if (!self || _disposed)
            co_return;
    }
}

QCoro::Task<void> FileServerController::_startShare(FolderShare share)
{
    // Nothing suspends between this check and the emplace below, so overlapping passes on one
    // thread cannot create two agents for the same share.
    if (_shareAgents.contains(share.id))
        co_return;
    const auto& current = state();
    // A missing folder leaves the share listed but disconnected. Removing it is left to
    // _pruneMissingShares, which first makes sure that the root itself is there.
    if (!QFileInfo(SharePath::fullPath(current.config.rootPath, share.subpath)).isDir()) {
        _setShareConnected(share.id, false);
        co_return;
    }
    const QString preferred = preferredRelayHost();
    QStringList relays = _relayHosts();
    // With b preferred and a, c known, the list becomes b, a, c. A preferred relay that is already
    // listed keeps its place.
    if (!preferred.isEmpty() && !relays.contains(preferred))
        relays.prepend(preferred);
    RemoteAccessAgentConfig config;
    config.deviceKey = QStringLiteral("folder");
    config.deviceName = share.name;
    config.language = _effectiveLang();
    config.boundPort = quint16(current.boundPort);
    config.preferredRelay = preferred;
    config.relays = relays;
    config.slotIdentity = current.slotIdentity();
    config.token = share.token;
    config.share = true;
    config.baseSubpath = share.subpath;
    config.readOnly = share.readOnly;
    config.authUser = current.config.username;
    config.authPass = current.config.password;
    QPointer<FileServerController> self(this);
    const QString id = share.id;
    // The callback can arrive after the controller is gone, so it tests the guarded pointer before
    // touching this. The id is copied because the share parameter ends with the coroutine.
    config.onRelay = [this, self, id](const QString& host) {
        if (self && !_disposed)
            _setShareStatus(id, host);
    };
    // C++ forbids co_await inside a catch handler, so the flag carries the failure out to where
    // the agent can be stopped.
    bool started = false;
    try {
        auto agent = _makeAgent(std::move(config));
        RemoteAccessAgent* made = agent.get();
        // Stored before start() so that, if start() throws, _stopShare still finds the agent and
        // stops it. The raw pointer remains usable after the owner has been moved into the map.
        _shareAgents.emplace(id, std::move(agent));
        made->start();
        started = true;
    } catch (const std::exception& e) {
        _log(QStringLiteral("ссылка «") + share.name + QStringLiteral("» не запущена: ") + QString::fromUtf8(e.what()));
    }
    if (!started) {
        auto stopping = _stopShare(id);
        co_await std::move(stopping);
        co_return;
    }
    _setShareConnected(id, true);
    _syncHealthTimer();
}

// Also works for an id without an agent: it then only marks the share disconnected and updates the
// health timer.
QCoro::Task<void> FileServerController::_stopShare(QString id)
{
    QPointer<FileServerController> self(this);
    const auto it = _shareAgents.find(id);
    if (it != _shareAgents.end()) {
        // The agent leaves the map before the wait, so other calls see the share as stopped at
        // once and no iterator is held across the suspension. The local variable keeps the agent
        // alive until stop() has finished.
        auto agent = std::move(it->second);
        _shareAgents.erase(it);
        auto stopping = agent->stop();
        co_await std::move(stopping);
    }
    if (!self || _disposed)
        co_return;
    _setShareConnected(id, false);
    _syncHealthTimer();
}

QCoro::Task<void> FileServerController::_stopShareAgents()
{
    QPointer<FileServerController> self(this);
    QStringList ids;
    for (const auto& entry : _shareAgents)
        ids.append(entry.first);
    // Only the controller's existence is checked, not _disposed, so the remaining agents are still
    // stopped during disposal; _stopShare then skips the state updates by itself.
    for (const QString& id : ids) {
        auto stopping = _stopShare(id);
        co_await std::move(stopping);
        if (!self)
            co_return;
    }
}

void FileServerController::_setShareConnected(const QString& id, bool connected)
{
    if (_disposed)
        return;
    auto statuses = state().shareStatus;
    // An id without a status starts from a default one. Only the connected flag changes, so a
    // relay host reported earlier stays in place.
    FolderShareStatus status = statuses.value(id);
    status.connected = connected;
    statuses.insert(id, status);
    _update({.shareStatus = statuses});
}

void FileServerController::_setShareStatus(const QString& id, const QString& host)
{
    if (_disposed)
        return;
    auto statuses = state().shareStatus;
    // A report from a relay implies a connection, so the whole status is replaced with connected
    // and the host.
    statuses.insert(id, FolderShareStatus{true, host});
    _update({.shareStatus = statuses});
}

QCoro::Task<void> FileServerController::_pruneMissingShares()
{
    const QString root = state().config.rootPath;
    // If the root itself is missing, for example on an unmounted drive, every subfolder would look
    // deleted and all those shares would lose their tokens. Nothing is pruned then.
    if (state().shares.isEmpty() || root.isEmpty() || !QFileInfo(root).isDir())
        co_return;
    QPointer<FileServerController> self(this);
    const auto shares = state().shares;
    for (const FolderShare& share : shares) {
        // An empty subpath is the root, which was checked above.
        if (share.subpath.isEmpty() || QFileInfo(SharePath::fullPath(root, share.subpath)).isDir())
            continue;
        _log(QStringLiteral("ссылка «") + share.name + QStringLiteral("» снята: подпапка «") + share.subpath +
             QStringLiteral("» больше не существует"));
        auto removing = removeFolderShare(share.id);
        co_await std::move(removing);
        if (!self || _disposed)
            co_return;
    }
}

} // namespace orbvane
