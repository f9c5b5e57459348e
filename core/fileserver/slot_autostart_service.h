#pragma once

#include "core/fileserver/slot_autostart_deps.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

namespace orbvane {

class TimerHandle;

// Brings the account slots' file servers up without any screen being
// opened: the active slot's always, every slot whose remote access starts
// by itself, and every slot set up for sync with remote access on. After
// the first attempt it keeps checking, on a short ladder of retries until
// everything runs and every 60 s after that; the slots' account data is
// refreshed at most every 120 s, each refresh starting a sync pass.
// Lives on the event loop.
class SlotAutostartService : public QObject {
    Q_OBJECT
public:
    struct Plan {
        // Slots with the remote-access autostart flag.
        QSet<QString> remote;
        // The slots to start, in order.
        QStringList raise;
    };

    explicit SlotAutostartService(SlotAutostartDeps deps, QObject* parent = nullptr);
    ~SlotAutostartService() override;
    SlotAutostartService(const SlotAutostartService&) = delete;
    SlotAutostartService& operator=(const SlotAutostartService&) = delete;

    // The first attempt, then the retries.
    QCoro::Task<void> ensureStarted();
    // One attempt at starting everything planned; a kick while one runs
    // does nothing.
    QCoro::Task<void> kick();
    Plan plan();
    // Stops the retries.
    void dispose();
    // Every planned slot runs and every remote-autostart slot not switched
    // on here has remote access on.
    bool _settled();

signals:
    // After each kick, with whether everything was settled then.
    void kicked(bool settled);

private:
    QCoro::Task<void> _awaitHeadlessGone();
    QCoro::Task<void> _clearStaleRunning();
    QCoro::Task<void> _raise(QString id, bool wantRemote);
    QCoro::Task<void> _syncSlotAccounts();
    QCoro::Task<void> _syncSlotAccount(QString id);
    QCoro::Task<void> _delay(qint64 ms);
    void _scheduleRetry();
    QCoro::Task<void> _retry();

    SlotAutostartDeps _deps;
    bool _kicking = false;
    bool _staleCleared = false;
    std::unique_ptr<TimerHandle> _retryTimer;
    int _retryStep = 0;
    std::optional<qint64> _lastAccountRefresh;
    QSet<QString> _remoteRaised;
};

} // namespace orbvane
