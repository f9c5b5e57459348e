// FileServerController: the slot's public face over its relay link, peer
// directory, share agents and sync passes, and the parts that join them:
// the user's sync switch and its re-check, the full rescan and the reset of
// the sync index.
#include "core/files/folder_index.h"
#include "core/fileserver/file_server_controller.h"
#include "core/fileserver/file_server_lifecycle.h"
#include "core/fileserver/file_server_slot_context.h"
#include "core/fileserver/folder_change_watch.h"
#include "core/fileserver/peer_directory.h"
#include "core/fileserver/relay_link.h"
#include "core/fileserver/share_agents.h"
#include "core/fileserver/sync_orchestrator.h"
#include "core/fileserver/sync_schedule.h"
#include "core/storage/preference_keys.h"
#include "core/webdav/webdav_server.h"

#include <QPointer>

namespace orbvane {

using namespace prefkeys;

// --- relays ----------------------------------------------------------------------

QCoro::Task<void> FileServerController::setFsRelays(QList<FsRelay> relays)
{
    // The list is the coroutine's own copy, so it outlives the caller's argument and can be moved
    // on.
    auto storing = _relay->setFsRelays(std::move(relays));
    co_await std::move(storing);
}

QString FileServerController::preferredRelayHost() const
{
    return _relay->preferredRelayHost();
}

QCoro::Task<void> FileServerController::selectRelay(QString host)
{
    auto selecting = _relay->selectRelay(std::move(host));
    co_await std::move(selecting);
}

QCoro::Task<QString> FileServerController::detectFastestRelay()
{
    auto detecting = _relay->detectFastestRelay();
    co_return co_await std::move(detecting);
}

QCoro::Task<void> FileServerController::autoSelectRelayIfUnset()
{
    auto selecting = _relay->autoSelectRelayIfUnset();
    co_await std::move(selecting);
}

QStringList FileServerController::orderRelayHosts(const QStringList& hosts, const QMap<QString, QString>& regions,
                                                  bool inRussia)
{
    // The qualified name is needed: unqualified, the call would find this member function again
    // and recurse without end.
    return RelaySelection::orderRelayHosts(hosts, regions, inRussia);
}

QStringList FileServerController::relayHosts() const
{
    return _relay->relayHosts();
}

QMap<QString, QString> FileServerController::relayRegions() const
{
    return _relay->relayRegions();
}

QMap<QString, qint64> FileServerController::relayWeights() const
{
    return _relay->relayWeights();
}

QCoro::Task<void> FileServerController::runHealthTick()
{
    auto ticking = _relay->healthTick();
    co_await std::move(ticking);
}

const RemoteAccessAgent* FileServerController::relayAgent() const
{
    // The pointer is borrowed. A caller should fetch it anew after a wait, as a change of the sync
    // flag can renew the agent.
    return _relay->agent();
}

bool FileServerController::healthTimerRunning() const
{
    return _relay->healthTimerRunning();
}

// The sync flag is settled before the share agents are looked at, one after the other, so the two
// checks do not interleave within a tick.
QCoro::Task<void> FileServerController::onHealthTick()
{
    QPointer<FileServerController> self(this);
    auto reasserting = reassertSyncFlag();
    co_await std::move(reasserting);
    // The wait above may have ended with the controller destroyed or disposed; neither _ctx nor
    // _shares may be used until both are ruled out.
    if (!self || _ctx->disposed())
        co_return;
    auto shares = _shares->reassertAlive();
    co_await std::move(shares);
}

// The index is scanned before anyone is told about it, so the notice and the pass that follow work
// from a fresh scan instead of the index as it stood before the connection.
QCoro::Task<void> FileServerController::onAgentConnected()
{
    QPointer<FileServerController> self(this);
    auto scanning = _server->scanIndex(QStringLiteral("пересканирование после подключения: "));
    co_await std::move(scanning);
    if (!self || _ctx->disposed())
        co_return;
    _relay->notifyIndexChanged();
    // Not awaited: this task ends while the pass may still be running.
    _sync->syncInBackground();
}

// --- folder shares ---------------------------------------------------------------

QCoro::Task<void> FileServerController::syncFolderShares()
{
    auto syncing = _shares->sync();
    co_await std::move(syncing);
}

QCoro::Task<std::optional<QString>> FileServerController::addFolderShare(QString path)
{
    auto adding = _shares->add(std::move(path));
    co_return co_await std::move(adding);
}

QCoro::Task<void> FileServerController::removeFolderShare(QString id)
{
    auto removing = _shares->remove(std::move(id));
    co_await std::move(removing);
}

QCoro::Task<void> FileServerController::setFolderShareEnabled(QString id)
{
    auto enabling = _shares->enable(std::move(id));
    co_await std::move(enabling);
}

QCoro::Task<void> FileServerController::setFolderShareReadOnly(QString id, bool readOnly)
{
    auto changing = _shares->setReadOnly(std::move(id), readOnly);
    co_await std::move(changing);
}

QCoro::Task<void> FileServerController::regenerateFolderShareToken(QString id)
{
    auto changing = _shares->regenerateToken(std::move(id));
    co_await std::move(changing);
}

std::optional<FolderShare> FileServerController::shareForPath(const QString& path) const
{
    return _shares->shareForPath(path);
}

bool FileServerController::hasShareAgent(const QString& id) const
{
    return _shares->has(id);
}

// --- peers -----------------------------------------------------------------------

LocalAddresses::Record FileServerController::enumerateAddresses(int port) const
{
    return _peers->enumerateAddresses(port);
}

void FileServerController::saveDirectEndpoints()
{
    _peers->saveDirectEndpoints();
}

PeerCandidateStore& FileServerController::candidates()
{
    // Hands out a reference, not a copy, so changes made by the caller land in the store itself.
    return _peers->candidates();
}

// --- sync passes -----------------------------------------------------------------

QCoro::Task<void> FileServerController::syncWithDevices(QStringList peers, bool force)
{
    auto passing = _sync->syncWithDevices(std::move(peers), force);
    co_await std::move(passing);
}

QStringList FileServerController::effectivePeerSegs(const QStringList& stored, const QStringList& given,
                                                    const QStringList& last)
{
    // The namespace prefix picks the free function; without it the member would call itself.
    return fileserver::effectivePeerSegs(stored, given, last);
}

bool FileServerController::syncBusy() const
{
    return _sync->busy();
}

int FileServerController::foreignResponders() const
{
    return _sync->foreignResponders();
}

bool FileServerController::backoffActive(const QString& dev) const
{
    return _sync->backoffActive(dev);
}

int FileServerController::syncRequests() const
{
    return _sync->syncRequests();
}

int FileServerController::folderWatchCount() const
{
    return _watch->watchCount();
}

// --- sync switch -----------------------------------------------------------------

QCoro::Task<void> FileServerController::setSyncEnabled(bool on)
{
    // An unchanged flag ends here, which spares a write to the preferences and a needless renewal
    // of the relay agent.
    if (state().syncEnabled == on)
        co_return;
    // Stored before it is applied. reassertSyncFlag compares the stored value with the agent's, so
    // a health tick falling between the two steps in the other order could read the old value and
    // switch the flag back.
    auto storing = _ctx->setValue(kFsSyncDevices, on);
    co_await std::move(storing);
    auto applying = applySyncFlag(on);
    co_await std::move(applying);
}

// Carries one flag to the four places that hold or depend on it: the state, the server's config,
// the folder watch and the relay agent. It does not store the flag; setSyncEnabled has done so
// already, and reassertSyncFlag has just read it from there.
QCoro::Task<void> FileServerController::applySyncFlag(bool on)
{
    _ctx->update({.syncEnabled = on});
    WebDavServer* server = _server->server();
    // Changed in place, without restarting the server.
    if (server)
        server->config().syncEnabled = on;
    // The watch lives only while the server runs; its next start brings it.
    if (on && server)
        _watch->start();
    else if (!on)
        _watch->stop();
    // Tests whether a flag is present, not whether it is true: an agent registered with sync off
    // must be renewed as well when sync comes on.
    if (_relay->agentSyncFlag()) {
        auto renewing = _relay->renewAgent();
        co_await std::move(renewing);
    }
}

// Reads the preferences again and follows the stored flag if the agent was registered with another
// one. The comparison is with the agent's flag and not with the state, so it also notices an agent
// that lags behind both.
QCoro::Task<void> FileServerController::reassertSyncFlag()
{
    if (!_relay->agentSyncFlag())
        co_return;
    try {
        auto reloading = _ctx->prefs().reload();
        co_await std::move(reloading);
    } catch (const std::exception& e) {
        _ctx->log(QStringLiteral("настройки не перечитаны: ") + QString::fromUtf8(e.what()));
        // After a failed reload the flag in use stays, rather than being judged against values
        // that may be out of date.
        co_return;
    }
    const bool stored = _ctx->value(kFsSyncDevices);
    // Read a second time because the agent may have gone or been renewed during the reload. With
    // false stored and true registered, false is applied; with equal values the tick ends here, so
    // the agent is not renewed each time.
    const auto registered = _relay->agentSyncFlag();
    if (!registered || stored == *registered)
        co_return;
    auto applying = applySyncFlag(stored);
    co_await std::move(applying);
}

// --- rescan and reset ------------------------------------------------------------

QCoro::Task<void> FileServerController::rescanAll()
{
    // Guards the steps after the scan: the controller may be destroyed while the keys are removed
    // or the folder is read.
    QPointer<FileServerController> self(this);
    // A full rescan starts every device afresh: no back-off, no shortcut.
    _sync->forgetPeers();
    // The stored versions must go before the pass below, or they could again serve as the shortcut
    // that a full rescan is meant to avoid.
    auto removing = _ctx->removeOwnKeys(
        {QString::fromLatin1(kFsSyncRemoteVersionPrefix), QString::fromLatin1(kFsSyncLocalVersionPrefix)});
    co_await std::move(removing);
    auto scanning = _server->scanIndex(QStringLiteral("полное сканирование не удалось: "));
    co_await std::move(scanning);
    if (!self)
        co_return;
    // Comes after the scan so that devices woken by it find the rescanned index.
    _relay->notifyIndexChanged();
    // Uses the peers of the last pass and forces it.
    auto pass = _sync->syncWithDevices(_sync->lastPeers(), true);
    co_await std::move(pass);
}

// Clears the index first, then the stored versions and manifests that described it, and restarts
// last, so that the server comes up with neither. Unlike rescanAll it starts no pass itself.
QCoro::Task<void> FileServerController::resetSyncIndex()
{
    // There may be no index; the stored keys are removed all the same.
    if (const auto index = _server->index()) {
        auto resetting = index->reset();
        co_await std::move(resetting);
    }
    auto removing = _ctx->removeOwnKeys({QString::fromLatin1(kFsSyncPeerVersionPrefix),
                                         QString::fromLatin1(kFsSyncLocalVersionPrefix),
                                         QString::fromLatin1(kFsSyncManifestPrefix)});
    co_await std::move(removing);
    // A stopped server stays stopped and meets the cleared index at its next start.
    if (state().running) {
        auto restarting = restart();
        co_await std::move(restarting);
    }
}

} // namespace orbvane
