#pragma once

#include "core/fileserver/file_server_controller_deps.h"
#include "core/fileserver/file_server_state.h"
#include "core/network/fs_relay.h"
#include "core/p2p/p2p_host.h"
#include "core/relay/local_addresses.h"
#include "core/util/value_notifier.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace orbvane {

class FileServerLifecycle;
class FileServerSlotContext;
class FolderChangeWatch;
class P2pSessionManager;
class PeerCandidateStore;
class PeerDirectory;
class RelayLink;
class RemoteAccessAgent;
class ShareAgents;
class SyncOrchestrator;

// The one owner of an account slot's file server: its settings under
// slot-scoped preference keys (the password in the keychain), the running
// WebDAV server with the slot's folder index and trash, the account
// identity applied to the slot, and the slot's root folder. Start, stop and
// restart of a slot run one after the other, never overlapping. Every state
// change is published, then mirrored to the runner's tray summary.
// The work is done by the slot's parts (server lifecycle, relay link, peer
// directory, share agents, sync orchestrator, folder change watch), which
// share one slot context; this class wires them and keeps the slot's
// public face. Lives on the event loop.
class FileServerController : public ValueNotifier<FileServerState>, public P2pHost {
public:
    FileServerController(FileServerControllerDeps deps, QString slotId, QObject* parent = nullptr);
    ~FileServerController() override;
    FileServerController(const FileServerController&) = delete;
    FileServerController& operator=(const FileServerController&) = delete;

    const QString& slotId() const;
    // Completes once the password has been read from the keychain (or made).
    QCoro::Task<void> ready();

    // --- lifecycle -------------------------------------------------------
    // Fails when the start failed; the state then holds the error too.
    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    QCoro::Task<void> restart();
    QCoro::Task<void> toggle();
    // Stops everything without waiting, the timers included; nothing is
    // published afterwards. A second call does nothing.
    void dispose();
    // Publishes STATE as it is, starting, stopping and storing nothing: how
    // the devtool's and the tests' fixtures show a file server in a given
    // state.
    void showState(FileServerState state);

    // --- settings --------------------------------------------------------
    // A port outside 1..65535 throws std::invalid_argument.
    QCoro::Task<void> setPort(int port);
    QCoro::Task<void> setCredentials(QString username, QString password);
    QCoro::Task<void> setReadOnly(bool readOnly);
    QCoro::Task<void> setRemoteEnabled(bool on, bool byUser = false);
    QCoro::Task<void> setRemoteAutoOffMinutes(int minutes);
    QCoro::Task<void> regeneratePassword();

    // --- trash -----------------------------------------------------------
    int trashRetentionDays() const;
    QCoro::Task<void> setTrashRetentionDays(int days);
    QCoro::Task<qint64> refreshTrashSize();
    QCoro::Task<void> emptyTrash();
    // `path` absolute, under the root. False without a root or when the
    // move failed.
    QCoro::Task<bool> deleteToTrash(QString path);

    // --- root folder, account identity, shared imports -------------------
    // The root of another slot that equals, holds or lies inside `path`.
    std::optional<QString> conflictingSlotRoot(const QString& path);
    // Throws FolderRootConflict when another slot's root collides.
    QCoro::Task<void> setRoot(QString path);
    QCoro::Task<void> ensureDefaultRoot();
    QCoro::Task<void> markAccountJoin();
    QCoro::Task<void> setAccount(QString login, QString password, QString deviceKey, QString deviceName,
                                 QString preferredRelay);
    void noteAccountUnavailable();
    QCoro::Task<void> noteAccountDisownedThisDevice();
    // Set while a password saved here has not reached the account server;
    // the account's file password then leaves the local one alone.
    bool passwordPushPending() const;
    QCoro::Task<void> setPasswordPushPending(bool pending);
    // Moves the files into `folder` (the root when none or outside it);
    // answers how many were taken.
    QCoro::Task<int> importSharedFiles(QStringList paths, std::optional<QString> folder);
    // Writes the trimmed text into a new "Поделиться.txt"; 1, or 0.
    QCoro::Task<int> importSharedText(QString text, std::optional<QString> folder);

    // --- relays ----------------------------------------------------------
    // Stores the account's relays (hosts, regions, weights), then picks a
    // preferred relay when none is set.
    QCoro::Task<void> setFsRelays(QList<FsRelay> relays);
    // The slot's preferred relay, "" when none.
    QString preferredRelayHost() const;
    // The user's choice; ignored when `host` is not a known relay.
    QCoro::Task<void> selectRelay(QString host);
    // Pings every relay and stores the pick (the first relay when none
    // answered); answers it.
    QCoro::Task<QString> detectFastestRelay();
    QCoro::Task<void> autoSelectRelayIfUnset();
    static QStringList orderRelayHosts(const QStringList& hosts, const QMap<QString, QString>& regions, bool inRussia);
    // The account's relays in the order they are tried, their regions and
    // weights.
    QStringList relayHosts() const;
    QMap<QString, QString> relayRegions() const;
    QMap<QString, qint64> relayWeights() const;
    // One 60 s health tick, as the timer runs it.
    QCoro::Task<void> runHealthTick();
    const RemoteAccessAgent* relayAgent() const;
    bool healthTimerRunning() const;

    // --- folder shares ---------------------------------------------------
    // `path` absolute, inside the root: the share's id (an existing share
    // of that folder is enabled and reused), none without a root or path.
    QCoro::Task<std::optional<QString>> addFolderShare(QString path);
    // Brings every share's agent in line with the stored shares (the home
    // screen does it on every return to the foreground).
    QCoro::Task<void> syncFolderShares();
    QCoro::Task<void> removeFolderShare(QString id);
    QCoro::Task<void> setFolderShareEnabled(QString id);
    QCoro::Task<void> setFolderShareReadOnly(QString id, bool readOnly);
    QCoro::Task<void> regenerateFolderShareToken(QString id);
    std::optional<FolderShare> shareForPath(const QString& path) const;
    bool hasShareAgent(const QString& id) const;

    // --- peers -----------------------------------------------------------
    // This device's private addresses with the server's port.
    LocalAddresses::Record enumerateAddresses(int port) const;
    // Stores the endpoints learned of the other devices, when they changed.
    void saveDirectEndpoints();
    PeerCandidateStore& candidates();

    // --- sync passes, folder watch, sync switch --------------------------
    // One pass with `peers` ("d" + device id; may hold this device's own
    // key; empty: the list of the last pass). `force` skips the 20 s
    // spacing, the per-device back-off and the version shortcut. Completes
    // when the pass ended or a gate stopped it; the outcome is in state().
    QCoro::Task<void> syncWithDevices(QStringList peers = {}, bool force = false);
    // `given` when non-empty, else `last` when non-empty, else `stored`.
    static QStringList effectivePeerSegs(const QStringList& stored, const QStringList& given, const QStringList& last);
    bool syncBusy() const;
    int foreignResponders() const;
    // Whether unforced passes leave `dev` out after its misses.
    bool backoffActive(const QString& dev) const;
    // How many passes were asked for since the controller was made.
    int syncRequests() const;
    // The user's sync switch: stored, the watch started or stopped, the
    // relay agent told.
    QCoro::Task<void> setSyncEnabled(bool on);
    // Forgets every peer's version shortcut, rescans and runs a forced pass.
    QCoro::Task<void> rescanAll();
    // Empties the folder index and the slot's per-device sync records, then
    // restarts a running server.
    QCoro::Task<void> resetSyncIndex();
    // Folders in the tree, each with its own watch; 0 = no watch (the poll
    // alone).
    int folderWatchCount() const;

    // --- peer-to-peer bridges -------------------------------------------
    // The slot's bridge manager, made on first use; none while the slot has
    // no relay agent or no device key.
    P2pSessionManager* ensureP2p();
    // For the sync pass, when a peer has no direct, tunnel or bridge route:
    // the peer's bridge authority "127.0.0.1:<port>", or none (not yet, no
    // relay agent, P2P switched off, cooling down).
    QCoro::Task<std::optional<QString>> ensureBridge(QString peer);
    const P2pSessionManager* p2p() const { return _p2p.get(); }
    bool sendP2pSignal(const QVariantMap& signal) override;
    quint16 localServerPort() const override;
    void noteBridgeEndpoint(const QString& peer, const QString& authority) override;

private:
    // Publishes, then mirrors the tray summary.
    void publishState(FileServerState state);

    // --- lifecycle -------------------------------------------------------
    QCoro::Task<void> startBody();
    QCoro::Task<void> stopBody();
    // What a stop releases, also after a start that failed half-way.
    QCoro::Task<void> releaseServer();
    // Persists the changed config, then restarts a running server.
    QCoro::Task<void> persistAndRestart();

    // --- sync switch, rescans --------------------------------------------
    // The slot's sync switch taken into the state, the server, the folder
    // watch and, when it has one, the relay agent's registration.
    QCoro::Task<void> applySyncFlag(bool on);
    // Part of the health tick: the slot's sync switch as stored.
    QCoro::Task<void> reassertSyncFlag();
    QCoro::Task<void> onHealthTick();
    // In the background once the slot agent connects.
    QCoro::Task<void> onAgentConnected();
    void onAutoOff(int minutes);

    // --- peer-to-peer bridges -------------------------------------------
    void onP2pSignal(const QVariantMap& signal);
    // Tears the bridges down at once and forgets their routes.
    void dropP2p();

    // --- root folder -----------------------------------------------------
    QCoro::Task<void> takeRoot(QString root, bool markJoin);
    QString folderNameFor(const QString& base);
    std::optional<QString> appDefaultRoot();
    std::optional<QString> legacyRootPath();

    std::unique_ptr<FileServerSlotContext> _ctx;
    std::unique_ptr<FileServerLifecycle> _server;
    std::unique_ptr<PeerDirectory> _peers;
    std::unique_ptr<RelayLink> _relay;
    std::unique_ptr<ShareAgents> _shares;
    std::unique_ptr<SyncOrchestrator> _sync;
    std::unique_ptr<FolderChangeWatch> _watch;
    // Uses the clock and timers of the context, so it is declared after it.
    std::unique_ptr<P2pSessionManager> _p2p;
};

} // namespace orbvane
