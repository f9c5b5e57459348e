/*
 * Keeps a slot's folder shares and their relay agents in step. An edit replaces the share list in
 * the slot's state, stores it, and then starts, stops or restarts agents through sync(), which
 * compares the list with the running agents in `_agents`. Each agent gets its settings when
 * start() builds it, so a changed token or access mode needs a restart. The status map in the
 * state is kept apart from the list and follows agents as they come and go. Several coroutines
 * recheck a QPointer to themselves after a wait, since the object may be gone by then.
 */
#include "core/fileserver/share_agents.h"

#include "core/fileserver/file_server_paths.h"
#include "core/fileserver/file_server_slot_context.h"
#include "core/fileserver/relay_link.h"
#include "core/fileserver/share_path.h"
#include "core/relay/remote_access_agent.h"
#include "core/storage/preference_keys.h"

#include <QFileInfo>
#include <QPointer>

namespace orbvane {

using namespace prefkeys;

namespace {

constexpr int kShareIdLength = 10;
constexpr int kShareTokenLength = 16;
const QString kOutsideRoot = QStringLiteral("Папка должна быть внутри основной папки");

// Gives a copy, so the result stays valid when the state's list is replaced afterwards.
std::optional<FolderShare> findShare(const QList<FolderShare>& shares, const QString& id)
{
    for (const FolderShare& share : shares)
        if (share.id == id)
            return share;
    return std::nullopt;
}

} // namespace

ShareAgents::ShareAgents(FileServerSlotContext& ctx, RelayLink& relay, std::function<QCoro::Task<void>()> startServer)
    : _ctx(ctx), _relay(relay), _startServer(std::move(startServer))
{
}

ShareAgents::~ShareAgents() = default;

// Compares cleaned subpaths, so with root "/srv/files" the path "/srv/files//docs/" finds the
// share stored as "docs". Disabled shares are found too; add() relies on that to switch one back
// on.
std::optional<FolderShare> ShareAgents::shareForPath(const QString& path) const
{
    const auto sub = SharePath::subpathUnder(_ctx.state().config.rootPath, path);
    if (!sub)
        return std::nullopt;
    for (const FolderShare& share : _ctx.state().shares)
        if (share.subpath == *sub)
            return share;
    return std::nullopt;
}

// Gives the share's id, or none when the root or path is blank or the path lies outside the root;
// only the last case sets an error in the state. Adding a folder that is already shared gives the
// existing id, with its token and access mode unchanged.
QCoro::Task<std::optional<QString>> ShareAgents::add(QString path)
{
    const QString root = _ctx.state().config.rootPath;
    if (root.isEmpty() || path.trimmed().isEmpty())
        co_return std::nullopt;
    const auto sub = SharePath::subpathUnder(root, path.trimmed());
    // The root itself yields an empty string, which still counts as a value here, so the whole
    // root can be shared.
    if (!sub) {
        _ctx.update({.error = kOutsideRoot});
        co_return std::nullopt;
    }
    if (const auto existing = shareForPath(path.trimmed())) {
        if (!existing->enabled) {
            auto enabling = enable(existing->id);
            co_await std::move(enabling);
        }
        co_return existing->id;
    }
    // A new share starts enabled but read-only. For root "/srv/files" and path
    // "/srv/files/docs/2024" the subpath is "docs/2024" and the name "2024"; for the root itself
    // the name is "files".
    FolderShare share{
        .id = fileserver::randomCode(kShareIdLength),
        .name = SharePath::basename(sub->isEmpty() ? root : *sub),
        .subpath = *sub,
        .token = fileserver::randomCode(kShareTokenLength),
        .enabled = true,
        .readOnly = true,
    };
    auto shares = _ctx.state().shares;
    shares.append(share);
    // The state must change first, because persist() encodes the list it finds there.
    _ctx.update({.shares = shares});
    auto persisting = persist();
    co_await std::move(persisting);
    auto starting = startOrSync();
    co_await std::move(starting);
    co_return share.id;
}

// A share needs the slot's server. When that is down, starting it brings the agents as well; when
// it runs, only the agents need adjusting.
QCoro::Task<void> ShareAgents::startOrSync()
{
    if (!_ctx.state().running) {
        auto starting = _startServer();
        co_await std::move(starting);
    } else {
        auto syncing = sync();
        co_await std::move(syncing);
    }
}

// The agent is stopped before the share leaves the list. The status entry must be removed after
// stop(), which writes a "not connected" entry for the id and would otherwise bring it back.
QCoro::Task<void> ShareAgents::remove(QString id)
{
    QPointer<ShareAgents> self(this);
    auto stopping = stop(id);
    co_await std::move(stopping);
    if (!self || _ctx.disposed())
        co_return;
    // Read only after the wait, so changes made to the list while the agent was stopping are kept.
    auto shares = _ctx.state().shares;
    shares.removeIf([&](const FolderShare& share) { return share.id == id; });
    auto statuses = _ctx.state().shareStatus;
    statuses.remove(id);
    _ctx.update({.shares = shares, .shareStatus = statuses});
    auto persisting = persist();
    co_await std::move(persisting);
}

// No agent restart is asked for, as startOrSync() starts the missing one. An unknown id ends here
// without starting the server.
QCoro::Task<void> ShareAgents::enable(QString id)
{
    auto changing = change(
        id, [](FolderShare& share) { share.enabled = true; }, false);
    if (!co_await std::move(changing))
        co_return;
    auto starting = startOrSync();
    co_await std::move(starting);
}

// The running agent holds the old access mode from its config, so it is replaced by one built with
// the new mode.
QCoro::Task<void> ShareAgents::setReadOnly(QString id, bool readOnly)
{
    auto changing = change(
        id, [readOnly](FolderShare& share) { share.readOnly = readOnly; }, true);
    co_await std::move(changing);
}

// The new token is stored before the running agent is replaced. A share without an agent just uses
// it at its next start.
QCoro::Task<void> ShareAgents::regenerateToken(QString id)
{
    // The old token stops working once its agent is gone.
    auto changing = change(
        id, [](FolderShare& share) { share.token = fileserver::randomCode(kShareTokenLength); }, true);
    co_await std::move(changing);
}

// The edit goes to the state and the store before the restart, because sync() builds the new agent
// from the list in the state. With no agent running nothing is started here.
QCoro::Task<bool> ShareAgents::change(QString id, std::function<void(FolderShare&)> change, bool renewAgent)
{
    auto shares = _ctx.state().shares;
    const auto it =
        std::find_if(shares.begin(), shares.end(), [&](const FolderShare& share) { return share.id == id; });
    if (it == shares.end())
        co_return false;
    // `it` points into the local copy, so the state's own list stays untouched until the update
    // below.
    change(*it);
    _ctx.update({.shares = shares});
    auto persisting = persist();
    co_await std::move(persisting);
    if (renewAgent && has(id)) {
        auto stopping = stop(id);
        co_await std::move(stopping);
        auto syncing = sync();
        co_await std::move(syncing);
    }
    co_return true;
}

QCoro::Task<void> ShareAgents::persist()
{
    auto storing = _ctx.setValue(kFsFolderShares, FolderShare::encodeList(_ctx.state().shares));
    co_await std::move(storing);
}

// Works in three steps: drop shares whose folder is gone, match each remaining share's agent to
// what is wanted, then stop agents whose share is no longer listed.
QCoro::Task<void> ShareAgents::sync()
{
    QPointer<ShareAgents> self(this);
    auto pruning = pruneMissing();
    co_await std::move(pruning);
    if (!self || _ctx.disposed())
        co_return;
    // A copy, because start() and stop() update the state during the loop. Whether the server runs
    // is read anew for each share, as it may stop during a wait.
    const auto shares = _ctx.state().shares;
    for (const FolderShare& share : shares) {
        const bool wanted = share.enabled && _ctx.state().running;
        const bool running = has(share.id);
        if (wanted && !running) {
            auto starting = start(share);
            co_await std::move(starting);
        } else if (!wanted && running) {
            auto stopping = stop(share.id);
            co_await std::move(stopping);
        }
        if (!self || _ctx.disposed())
            co_return;
    }
    // The ids are gathered first, since stop() erases from `_agents` and would upset a loop over
    // it.
    QStringList orphans;
    for (const auto& entry : _agents)
        if (!findShare(_ctx.state().shares, entry.first))
            orphans.append(entry.first);
    for (const QString& id : orphans) {
        auto stopping = stop(id);
        co_await std::move(stopping);
        if (!self || _ctx.disposed())
            co_return;
    }
}

// Does nothing when the share already has an agent. A missing folder only marks the share as not
// connected, and a later sync() may try again.
QCoro::Task<void> ShareAgents::start(FolderShare share)
{
    if (has(share.id))
        co_return;
    const auto& current = _ctx.state();
    if (!QFileInfo(SharePath::fullPath(current.config.rootPath, share.subpath)).isDir()) {
        setConnected(share.id, false);
        co_return;
    }
    RemoteAccessAgentConfig config;
    config.deviceKey = QStringLiteral("folder");
    config.deviceName = share.name;
    config.language = _ctx.effectiveLang();
    config.boundPort = quint16(current.boundPort);
    config.preferredRelay = _relay.preferredRelayHost();
    config.relays = _relay.relaysWithPreferred();
    config.slotIdentity = current.slotIdentity();
    config.token = share.token;
    config.share = true;
    config.baseSubpath = share.subpath;
    config.readOnly = share.readOnly;
    config.authUser = current.config.username;
    config.authPass = current.config.password;
    QPointer<ShareAgents> self(this);
    const QString id = share.id;
    // The callback can come after this object is gone, so `self` is checked before any member is
    // touched.
    config.onRelay = [this, self, id](const QString& host) {
        if (self && !_ctx.disposed())
            setRelay(id, host);
    };
    // A coroutine cannot co_await inside a catch block, so this flag carries the failure out to
    // the cleanup below.
    bool started = false;
    try {
        auto agent = _relay.makeAgent(std::move(config));
        RemoteAccessAgent* made = agent.get();
        // The agent enters the map before it starts, so that stop() finds it if start() throws.
        // `made` stays valid because moving a unique_ptr does not move the agent itself.
        _agents.emplace(id, std::move(agent));
        made->start();
        started = true;
    } catch (const std::exception& e) {
        _ctx.log(QStringLiteral("ссылка «") + share.name + QStringLiteral("» не запущена: ") +
                 QString::fromUtf8(e.what()));
    }
    if (!started) {
        auto stopping = stop(id);
        co_await std::move(stopping);
        co_return;
    }
    setConnected(id, true);
    // The set of running agents has changed, which can decide whether the health timer is needed.
    _relay.syncHealthTimer();
}

// Works for an id without an agent too: it then only marks the share as not connected, which
// covers a start that failed before the agent was made.
QCoro::Task<void> ShareAgents::stop(QString id)
{
    QPointer<ShareAgents> self(this);
    const auto it = _agents.find(id);
    if (it != _agents.end()) {
        // Taken out of the map before the wait, so has() is false at once and a second stop()
        // cannot pick up the same agent. The local variable keeps the agent alive until its own
        // stop() has finished.
        auto agent = std::move(it->second);
        _agents.erase(it);
        auto stopping = agent->stop();
        co_await std::move(stopping);
    }
    if (!self || _ctx.disposed())
        co_return;
    setConnected(id, false);
    _relay.syncHealthTimer();
}

// Leaves the list and the enabled flags alone, so the next sync() with the server running brings
// the same shares back. A disposed context does not end the loop, and the remaining agents are
// still stopped.
QCoro::Task<void> ShareAgents::stopAll()
{
    QPointer<ShareAgents> self(this);
    QStringList ids;
    for (const auto& entry : _agents)
        ids.append(entry.first);
    for (const QString& id : ids) {
        auto stopping = stop(id);
        co_await std::move(stopping);
        if (!self)
            co_return;
    }
}

QCoro::Task<void> ShareAgents::reassertAlive()
{
    QPointer<ShareAgents> self(this);
    QStringList ids;
    for (const auto& entry : _agents)
        ids.append(entry.first);
    for (const QString& id : ids) {
        // Looked up again by id, because an agent may have been stopped while an earlier one was
        // reconnecting.
        const auto it = _agents.find(id);
        if (it == _agents.end())
            continue;
        RemoteAccessAgent* agent = it->second.get();
        if (agent->looksStale()) {
            auto reconnecting = agent->forceReconnect();
            co_await std::move(reconnecting);
            if (!self || _ctx.disposed())
                co_return;
        } else if (agent->looksDead() && agent->isRunning()) {
            agent->kick();
        }
    }
}

// Waits for no agent's stop() and leaves the status map as it is.
void ShareAgents::dispose()
{
    _agents.clear();
}

// Changes only the connected flag and keeps the relay host already recorded. An id without an
// entry gets a new one.
void ShareAgents::setConnected(const QString& id, bool connected)
{
    if (_ctx.disposed())
        return;
    auto statuses = _ctx.state().shareStatus;
    FolderShareStatus status = statuses.value(id);
    status.connected = connected;
    statuses.insert(id, status);
    _ctx.update({.shareStatus = statuses});
}

// A relay reporting its host means the agent is connected, so the whole entry is replaced.
void ShareAgents::setRelay(const QString& id, const QString& host)
{
    if (_ctx.disposed())
        return;
    auto statuses = _ctx.state().shareStatus;
    statuses.insert(id, FolderShareStatus{true, host});
    _ctx.update({.shareStatus = statuses});
}

// Removes shares for good, so it first makes sure the root itself is there: with the root missing,
// for instance on an unplugged drive, every subfolder would look deleted.
QCoro::Task<void> ShareAgents::pruneMissing()
{
    const QString root = _ctx.state().config.rootPath;
    if (_ctx.state().shares.isEmpty() || root.isEmpty() || !QFileInfo(root).isDir())
        co_return;
    QPointer<ShareAgents> self(this);
    const auto shares = _ctx.state().shares;
    for (const FolderShare& share : shares) {
        // A share of the root has an empty subpath and is covered by the root check above. A plain
        // file in the folder's place counts as missing.
        if (share.subpath.isEmpty() || QFileInfo(SharePath::fullPath(root, share.subpath)).isDir())
            continue;
        _ctx.log(QStringLiteral("ссылка «") + share.name + QStringLiteral("» снята: подпапка «") + share.subpath +
                 QStringLiteral("» больше не существует"));
        auto removing = remove(share.id);
        co_await std::move(removing);
        if (!self || _ctx.disposed())
            co_return;
    }
}

} // namespace orbvane
