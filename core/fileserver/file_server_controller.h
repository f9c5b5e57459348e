#pragma once

#include "core/fileserver/file_server_controller_deps.h"
#include "core/fileserver/file_server_state.h"
#include "core/network/fs_relay.h"
#include "core/p2p/p2p_host.h"
#include "core/relay/local_addresses.h"
#include "core/relay/relay_selection.h"
#include "core/relay/remote_access_agent_config.h"
#include "core/storage/secret_values.h"
#include "core/util/task_chain.h"
#include "core/util/value_notifier.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orbvane {

class AddressabilityWatch;
class AsyncGate;
class Clock;
class FileTrash;
class FolderIndex;
class LanSweep;
class FolderWatcher;
class P2pSessionManager;
class PeerCandidateStore;
class PeerPassportCheck;
class RemoteAccessAgent;
class SystemRandomSource;
class TimerHandle;
class TimerSource;
class WebDavServer;

// The one owner of an account slot's file server: its settings under
// slot-scoped preference keys (the password in the keychain), the running
// WebDAV server with the slot's folder index and trash, the account
// identity applied to the slot, and the slot's root folder. Start, stop and
// restart of a slot run one after the other, never overlapping. Every state
// change is published, then mirrored to the runner's tray summary.
// Lives on the event loop.
class FileServerController : public ValueNotifier<FileServerState>, public P2pHost {
public:
    FileServerController(FileServerControllerDeps deps, QString slotId, QObject* parent = nullptr);
    ~FileServerController() override;
    FileServerController(const FileServerController&) = delete;
    FileServerController& operator=(const FileServerController&) = delete;

    const QString& slotId() const { return _slotId; }
    // Completes once the password has been read from the keychain (or made).
    QCoro::Task<void> ready();

    // --- lifecycle -------------------------------------------------------
    // Fails when the start failed; the state then holds the error too.
    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    QCoro::Task<void> restart();
    QCoro::Task<void> toggle();
    // Stops everything without waiting; nothing is published afterwards.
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
    QStringList _relayHosts() const;
    QMap<QString, QString> _relayRegions() const;
    QMap<QString, qint64> _relayWeights() const;
    static bool _deviceInRussia();
    std::optional<QString> _pickOptimalFrom(std::vector<RelaySelection::Ping> results) const;
    // The machine's name for the relay ("Mac" when it has none).
    static QString _platformDeviceName();
    // One 60 s health tick, as the timer runs it.
    QCoro::Task<void> _onHealthTick();
    const RemoteAccessAgent* relayAgent() const { return _agent.get(); }
    bool healthTimerRunning() const { return _healthTimer != nullptr; }

    // --- folder shares ---------------------------------------------------
    // `path` absolute, inside the root: the share's id (an existing share
    // of that folder is enabled and reused), none without a root or path.
    QCoro::Task<std::optional<QString>> addFolderShare(QString path);
    QCoro::Task<void> removeFolderShare(QString id);
    QCoro::Task<void> setFolderShareEnabled(QString id);
    QCoro::Task<void> setFolderShareReadOnly(QString id, bool readOnly);
    QCoro::Task<void> regenerateFolderShareToken(QString id);
    std::optional<FolderShare> shareForPath(const QString& path) const;
    QCoro::Task<void> _syncShares();
    bool hasShareAgent(const QString& id) const { return _shareAgents.contains(id); }

    // --- peers -----------------------------------------------------------
    // This device's private addresses with the server's port.
    LocalAddresses::Record _enumerateAddresses(int port) const;
    static bool _isPrivateV4(const QString& address);
    // The endpoints the server advertises, from `addrs` or a fresh listing.
    void _publishDirectEndpoints(std::optional<LocalAddresses::Record> addrs = std::nullopt);
    QCoro::Task<void> _discoverPeersOnLan(QStringList peers, QString token);
    static QCoro::Task<std::optional<QString>> _probeLanPassport(QString target, QString token);
    void _saveDirectEndpoints();
    PeerCandidateStore& candidates() { return *_candidates; }

    // --- sync passes, folder watch, sync switch --------------------------
    // One pass with `peers` ("d" + device id; may hold this device's own
    // key; empty: the list of the last pass). `force` skips the 20 s
    // spacing, the per-device back-off and the version shortcut. Completes
    // when the pass ended or a gate stopped it; the outcome is in state().
    QCoro::Task<void> syncWithDevices(QStringList peers = {}, bool force = false);
    // `given` when non-empty, else `last` when non-empty, else `stored`.
    static QStringList effectivePeerSegs(const QStringList& stored, const QStringList& given, const QStringList& last);
    bool syncBusy() const { return _syncBusy; }
    int foreignResponders() const { return _foreignResponders; }
    // Whether unforced passes leave `dev` out after its misses.
    bool _backoffActive(const QString& dev) const;
    // How many passes were asked for since the controller was made.
    int syncRequests() const { return _syncRequests; }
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
    // The wait after a poll that took `tookMs`: 8 times as long, within
    // 4 s and 180 s.
    static qint64 _nextPollDelayMs(qint64 tookMs);
    // A digest of every entry's path, size and modification time under
    // `root`, without following links.
    static QString _folderSignature(const QString& root);
    // --- peer-to-peer bridges -------------------------------------------
    // The slot's bridge manager, made on first use; none while the slot has
    // no relay agent or no device key.
    P2pSessionManager* _ensureP2p();
    // For the sync pass, when a peer has no direct, tunnel or bridge route:
    // the peer's bridge authority "127.0.0.1:<port>", or none (not yet, no
    // relay agent, P2P switched off, cooling down).
    QCoro::Task<std::optional<QString>> ensureBridge(QString peer);
    const P2pSessionManager* p2p() const { return _p2p.get(); }
    bool sendP2pSignal(const QVariantMap& signal) override;
    quint16 localServerPort() const override;
    void noteBridgeEndpoint(const QString& peer, const QString& authority) override;

    // --- helpers of the rules above, public for their tests -------------
    // Trimmed, trailing "/" dropped (a lone "/" stays).
    static QString _norm(const QString& path);
    // A free path for `name` in `folder`: "a (2).txt", ".env (2)", ...
    static QString _uniqueDest(const QString& folder, const QString& name);
    // `folder` resolved when it lies strictly inside `root`, else `root`.
    static QString _destWithin(const QString& root, const std::optional<QString>& folder);
    // True when a direct entry is neither hidden nor a ".part" file, or the
    // folder cannot be listed.
    static bool _hasRealContent(const QString& folder);
    // `n` characters drawn with OpenSSL from the file server's alphabet.
    static QString _randString(int n);
    // The folder name for this slot: `base`, plus the start of the slot id
    // for any slot but the legacy one.
    QString _folderNameFor(const QString& base);

private:
    using Changes = FileServerState::Changes;

    // Publishes, then mirrors the tray summary.
    void _setState(FileServerState state);
    void _update(const Changes& changes);
    void _log(const QString& message) const;
    QString _sk(const QString& key) const;

    // --- loading and persisting ------------------------------------------
    FileServerState _initState();
    FileServerConfig _load();
    QString _loadCode();
    QList<FolderShare> _loadShares();
    QCoro::Task<void> _loadPassword();
    QCoro::Task<void> _persist();

    // --- lifecycle -------------------------------------------------------
    QCoro::Task<void> _serializeLifecycle(std::function<QCoro::Task<void>()> body);
    QCoro::Task<void> _startBody();
    QCoro::Task<void> _stopBody();
    // What a stop releases, also after a start that failed half-way.
    QCoro::Task<void> _releaseServer();
    QCoro::Task<void> _setRunningFlag(bool running);
    QCoro::Task<void> _maybeAutoEnableRemoteOnce();
    QCoro::Task<void> _attachIndex(WebDavServer& server, QString root);
    QCoro::Task<void> _migrateManifestsToIndex(FolderIndex& index);
    QString _effectiveLang();
    static QString _genPassword();
    static QString _genCode();

    // --- steps of the lifecycle that the peer transport fills in ---------
    void _startFolderWatch();
    void _stopFolderWatch();
    void _startPeriodicSync();
    void _stopPeriodicSync();
    void _syncAutoOffTimer();
    // Part of the folder watch: the slot's sync switch as stored.
    QCoro::Task<void> _reassertSyncFlag();
    // The slot's sync switch taken into the state, the server, the folder
    // watch and, when it has one, the relay agent's registration.
    QCoro::Task<void> _applySyncFlag(bool on);

    // --- sync passes -----------------------------------------------------
    struct SyncPass;
    struct SyncOutcome;
    struct SyncTally;
    QCoro::Task<void> _runPass(std::shared_ptr<SyncPass> pass, QStringList others, bool force);
    QCoro::Task<SyncOutcome> _probePeer(std::shared_ptr<SyncPass> pass, QString dev, bool force);
    QCoro::Task<void> _syncIndexed(std::shared_ptr<SyncPass> pass, std::vector<SyncOutcome>* outcomes,
                                   SyncTally* tally);
    QCoro::Task<void> _syncByWalk(std::shared_ptr<SyncPass> pass, QString dev, QString walkBase, SyncTally* tally);
    void _endPass(const SyncPass& pass, const SyncTally& tally, int expected);
    void _onWatchdog();
    void _gateStop(SyncInfoKind kind);
    bool _dueForFullCompare(const QString& dev);
    void _peerReached(const QString& dev);
    void _peerMissed(const QString& dev);
    void _noteForeignResponder(const QString& dev, const QString& expect, const std::optional<QString>& identity);
    // Asks the peer link for a bridge to `dev`; the peer link fills it in.
    void _ensureBridge(const QString& dev);
    // A forced pass in the background with the last peers; a failure is
    // logged.
    void _syncWithDevices();

    // --- relay agents ----------------------------------------------------
    void _initPeerTransport();
    QCoro::Task<void> _chainAgentWork(std::function<QCoro::Task<void>()> body);
    QCoro::Task<void> _syncAgent();
    QCoro::Task<void> _syncAgentBody();
    QCoro::Task<void> _stopAgent();
    // In the background once the slot agent connects.
    QCoro::Task<void> _onAgentConnected();
    QCoro::Task<void> _restartAgentHard();
    QCoro::Task<void> _setPreferredRelay(QString host);
    QCoro::Task<std::vector<RelaySelection::Ping>> _pingAllRelays();
    RemoteAccessAgentConfig _agentConfig(QString preferred, QStringList relays);
    std::unique_ptr<RemoteAccessAgent> _makeAgent(RemoteAccessAgentConfig config);
    void _syncHealthTimer();
    QCoro::Task<void> _checkFdExhaustion();
    QCoro::Task<void> _reassertAgentAlive();
    QCoro::Task<void> _probeAddressability(RemoteAccessAgent* agent);
    QCoro::Task<void> _restartApp(QString reason);

    // --- peer-to-peer bridges -------------------------------------------
    void _onP2pSignal(const QVariantMap& signal);
    // Tears the bridges down at once and forgets their routes.
    void _dropP2p();

    // --- share agents ----------------------------------------------------
    QCoro::Task<void> _startShare(FolderShare share);
    QCoro::Task<void> _stopShare(QString id);
    QCoro::Task<void> _stopShareAgents();
    void _setShareConnected(const QString& id, bool connected);
    void _setShareStatus(const QString& id, const QString& host);
    QCoro::Task<void> _pruneMissingShares();
    QCoro::Task<void> _persistShares();
    QCoro::Task<void> _replaceShare(FolderShare share);
    QCoro::Task<void> _startOrSyncShares();

    // --- direct endpoints ------------------------------------------------
    QMap<QString, QStringList> _loadDirectEndpoints();

    // --- folder watch and poll --------------------------------------------
    void _onFolderChanged();
    QCoro::Task<void> _onChangesSettled();
    QCoro::Task<void> _startFolderPoll(QString root, int gen);
    void _scheduleFolderPoll(const QString& root, qint64 delayMs, int gen);
    QCoro::Task<void> _pollFolder(QString root);
    // A key of the per-slot preferences that belongs to this slot.
    bool _isOwnKey(const QString& key) const;
    QCoro::Task<void> _removeOwnKeys(QStringList prefixes);
    void _onAutoOff(int minutes);

    // --- tray summary ----------------------------------------------------
    void _pushTraySlotsNative();
    QCoro::Task<void> _sendTraySlots(QVariantMap arguments);

    // --- root folder -----------------------------------------------------
    QString _rootFolderName();
    QString _defaultRootPath(const QString& name);
    static std::optional<QString> _ensureDir(const QString& path);
    std::optional<QString> _appDefaultRoot();
    std::optional<QString> _legacyRootPath();

    FileServerControllerDeps _deps;
    QString _slotId;
    SecretValues _secrets;
    std::unique_ptr<WebDavServer> _server;
    std::shared_ptr<FolderIndex> _index;
    std::shared_ptr<FileTrash> _trash;
    // Opened when the body that last joined the chain has ended.
    TaskChain _lifecycle;
    std::shared_ptr<AsyncGate> _passwordLoaded;
    std::optional<QVariantList> _lastTraySlots;
    bool _disposed = false;

    // The peer transport: relay agents, their health, the candidate store.
    std::unique_ptr<Clock> _ownClock;
    std::unique_ptr<TimerSource> _ownTimers;
    std::unique_ptr<FdExhaustion> _ownFdExhaustion;
    std::unique_ptr<SystemRandomSource> _ownRandom;
    const Clock* _clock = nullptr;
    TimerSource* _timers = nullptr;
    FdExhaustion* _fdExhaustion = nullptr;
    std::unique_ptr<RelaySelection> _relaySelection;
    std::unique_ptr<RemoteAccessAgent> _agent;
    std::map<QString, std::unique_ptr<RemoteAccessAgent>> _shareAgents;
    std::optional<bool> _agentSyncFlag;
    TaskChain _agentChain;
    bool _autoSelecting = false;
    std::unique_ptr<TimerHandle> _healthTimer;
    std::unique_ptr<AddressabilityWatch> _addressability;
    // Shared with a sweep under way, which may outlive the controller.
    std::shared_ptr<PeerCandidateStore> _candidates;
    std::shared_ptr<LanSweep> _lanSweep;
    QString _lastDirectEps;

    // Folder watch, poll, periodic sync and remote auto-off.
    std::unique_ptr<TimerHandle> _periodicTimer;
    std::unique_ptr<FolderWatcher> _watchSub;
    std::unique_ptr<TimerHandle> _changeDebounce;
    std::unique_ptr<TimerHandle> _pollTimer;
    std::unique_ptr<TimerHandle> _autoOffTimer;
    int _watchGen = 0;
    QString _lastFolderSig;
    bool _pollBusy = false;
    // Set while a sync pass of the slot runs.
    bool _syncBusy = false;
    QStringList _lastPeers;
    int _syncRequests = 0;

    // Uses the clock and timers above, so it is declared after them.
    std::unique_ptr<P2pSessionManager> _p2p;

    // Sync passes: one busy at a time (_syncBusy above); the per-device
    // memory lives until rescanAll empties it.
    std::optional<qint64> _lastPassAt;
    int _foreignResponders = 0;
    QMap<QString, int> _peerMisses;
    QMap<QString, int> _versionSkips;
    QMap<QString, qint64> _peerBackoffUntil;
    std::unique_ptr<TimerHandle> _watchdog;
    std::shared_ptr<SyncPass> _currentPass;
    std::shared_ptr<PeerPassportCheck> _passport;
};

} // namespace orbvane
