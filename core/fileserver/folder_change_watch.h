#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace orbvane {

class FileServerLifecycle;
class FileServerSlotContext;
class FolderWatcher;
class SyncOrchestrator;
class TimerHandle;

// Notices changes in a slot's folder and runs a pass for them: the watch of
// every folder, a poll spaced by its own cost for what the watch misses,
// both settling 1.5 s after the last change; a pass every 120 s while the
// server runs; and the remote-access auto-off.
class FolderChangeWatch : public QObject {
public:
    struct Hooks {
        // Tells the other devices the index changed.
        std::function<void()> wakeOthers;
        // The auto-off armed for `minutes` ran out.
        std::function<void(int minutes)> onAutoOff;
    };

    FolderChangeWatch(FileServerSlotContext& ctx, FileServerLifecycle& server, SyncOrchestrator& sync, Hooks hooks);
    ~FolderChangeWatch() override;

    // Watches and polls the root (again).
    void start();
    void stop();
    void startPeriodic();
    void stopPeriodic();
    // Folders in the tree, each with its own watch; 0 = no watch (the poll
    // alone).
    int watchCount() const;
    // Arms the auto-off while the relay agent runs, else cancels it.
    void syncAutoOff(bool agentRunning);
    // Stops the watch, the poll, the periodic pass and the auto-off.
    void dispose();

private:
    void onFolderChanged();
    QCoro::Task<void> onChangesSettled();
    QCoro::Task<void> startPoll(QString root, int gen);
    void schedulePoll(const QString& root, qint64 delayMs, int gen);
    QCoro::Task<void> poll(QString root);

    FileServerSlotContext& _ctx;
    FileServerLifecycle& _server;
    SyncOrchestrator& _sync;
    Hooks _hooks;
    std::unique_ptr<TimerHandle> _periodicTimer;
    std::unique_ptr<FolderWatcher> _watcher;
    std::unique_ptr<TimerHandle> _changeDebounce;
    std::unique_ptr<TimerHandle> _pollTimer;
    std::unique_ptr<TimerHandle> _autoOffTimer;
    int _watchGen = 0;
    QString _lastFolderSig;
    bool _pollBusy = false;
};

} // namespace orbvane
