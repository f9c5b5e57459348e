#pragma once

#include "core/fileserver/sync_info.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orbvane {

class FileServerLifecycle;
class FileServerSlotContext;
class PeerDirectory;
class PeerPassportCheck;
class RelayLink;
class TimerHandle;

// The sync passes of a slot with the account's other devices. A pass finds
// each device over the best route known, checks that the server answering
// is that device's server of this account, skips devices whose index did
// not change, hands the rest to one indexed sync (or a manifest sync for a
// device without an index) and keeps per-device back-off. One pass at a
// time; a pass that stalls is cut by the watchdog.
class SyncOrchestrator : public QObject {
public:
    // How long one device's probe may take over all its routes: an index
    // fetch's own limit and room for a version question and a second route.
    static constexpr qint64 kProbeBudgetMs = 90'000;
    // A device that drips its answers ends sooner: a probe that in one of
    // these periods neither got an answer nor kProbeProgressBytes of one
    // is over.
    static constexpr qint64 kProbeStallMs = 30'000;
    static constexpr qint64 kProbeProgressBytes = 4 * 1024;

    struct Hooks {
        // Asks for a bridge to a device that has relay routes only.
        std::function<void(const QString& dev)> ensureBridge;
        // Whether ROOT collides with another slot's root.
        std::function<bool(const QString& root)> rootTaken;
    };

    SyncOrchestrator(FileServerSlotContext& ctx, FileServerLifecycle& server, RelayLink& relay, PeerDirectory& peers,
                     Hooks hooks);
    ~SyncOrchestrator() override;

    // One pass with `peers` ("d" + device id; may hold this device's own
    // key; empty: the list of the last pass). `force` skips the 20 s
    // spacing, the per-device back-off and the version shortcut.
    QCoro::Task<void> syncWithDevices(QStringList peers = {}, bool force = false);
    // A forced pass in the background with the last peers; a failure is
    // logged.
    void syncInBackground();
    // Whether a pass runs: the folder watch leaves the pass's own writes
    // alone.
    bool busy() const { return _busy; }
    const QStringList& lastPeers() const { return _lastPeers; }
    int foreignResponders() const { return _foreignResponders; }
    int syncRequests() const { return _syncRequests; }
    // Whether unforced passes leave `dev` out after its misses.
    bool backoffActive(const QString& dev) const;
    // Every device starts afresh: no back-off, no version shortcut.
    void forgetPeers();
    // Cancels the watchdog.
    void dispose();

private:
    struct SyncPass;
    struct ProbeBudget;
    struct SyncOutcome;
    struct RouteAttempt;
    enum class Verdict { onward, nextRoute, finished };

    QCoro::Task<void> runPass(std::shared_ptr<SyncPass> pass, QStringList others, bool force);
    QCoro::Task<SyncOutcome> probePeer(std::shared_ptr<SyncPass> pass, QString dev, bool force);
    std::shared_ptr<ProbeBudget> startProbeBudget(SyncPass& pass);
    std::optional<qint64> shortcutVersion(const SyncPass& pass, const QString& dev, bool force);
    QCoro::Task<Verdict> tryRoute(std::shared_ptr<SyncPass> pass, RouteAttempt* attempt, SyncOutcome* outcome,
                                  std::optional<qint64> knownVersion);
    QCoro::Task<Verdict> askVersion(std::shared_ptr<SyncPass> pass, RouteAttempt* attempt, SyncOutcome* outcome,
                                    qint64 knownVersion);
    QCoro::Task<Verdict> fetchFull(std::shared_ptr<SyncPass> pass, RouteAttempt* attempt, SyncOutcome* outcome);
    Verdict notTheDevice(const SyncPass& pass, RouteAttempt* attempt, SyncOutcome* outcome);
    QCoro::Task<void> syncIndexed(std::shared_ptr<SyncPass> pass, std::vector<SyncOutcome>* outcomes);
    QCoro::Task<void> syncByWalk(std::shared_ptr<SyncPass> pass, QString dev, QString walkBase);
    void finishPass(SyncPass& pass);
    void endPass(SyncPass& pass, int expected);
    void onWatchdog();
    void gateStop(SyncInfoKind kind);
    bool dueForFullCompare(const QString& dev);
    void peerReached(const QString& dev);
    void peerMissed(const QString& dev);
    void noteForeignResponder(const QString& dev, const QString& expect, const std::optional<QString>& identity);

    FileServerSlotContext& _ctx;
    FileServerLifecycle& _server;
    RelayLink& _relay;
    PeerDirectory& _peers;
    Hooks _hooks;

    bool _busy = false;
    QStringList _lastPeers;
    int _syncRequests = 0;
    std::optional<qint64> _lastPassAt;
    int _foreignResponders = 0;
    // The per-device memory lives until forgetPeers() empties it.
    QMap<QString, int> _peerMisses;
    QMap<QString, int> _versionSkips;
    QMap<QString, qint64> _peerBackoffUntil;
    std::unique_ptr<TimerHandle> _watchdog;
    std::shared_ptr<SyncPass> _currentPass;
    std::shared_ptr<PeerPassportCheck> _passport;
};

} // namespace orbvane
