/*
 * Turns changes under a slot's root into sync passes. The watcher's signal and the poll both end
 * in onFolderChanged, which restarts one debounce timer; when that fires, the folder is scanned,
 * the wakeOthers hook runs and a pass goes to the last peers. The root is read from the config
 * only in start(), so a new root takes effect only when start() is called again. The coroutines
 * can outlive this object, so after a co_await they check a QPointer before they touch members.
 * The periodic pass and the auto-off have timers of their own, which stop() leaves running.
 */
#include "core/fileserver/folder_change_watch.h"

#include "core/concurrency/executors.h"
#include "core/files/builtin_ignore.h"
#include "core/files/folder_index.h"
#include "core/fileserver/file_server_lifecycle.h"
#include "core/fileserver/file_server_paths.h"
#include "core/fileserver/file_server_slot_context.h"
#include "core/fileserver/folder_watcher.h"
#include "core/fileserver/sync_orchestrator.h"
#include "core/fileserver/sync_schedule.h"
#include "core/util/clock.h"
#include "core/util/timer_source.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>

#include <QCoroFuture>

#include <algorithm>

namespace orbvane {

namespace {

constexpr qint64 kPeriodicSyncMs = 120'000;
constexpr qint64 kChangeDebounceMs = 1'500;
constexpr qint64 kFirstPollMs = 4'000;

} // namespace

FolderChangeWatch::FolderChangeWatch(FileServerSlotContext& ctx, FileServerLifecycle& server, SyncOrchestrator& sync,
                                     Hooks hooks)
    : _ctx(ctx), _server(server), _sync(sync), _hooks(std::move(hooks))
{
}

FolderChangeWatch::~FolderChangeWatch() = default;

void FolderChangeWatch::startPeriodic()
{
    // Putting the task in a local does not wait for it: a QCoro task starts at once and runs on
    // after its handle is destroyed.
    _periodicTimer = _ctx.timers().periodic(kPeriodicSyncMs, [this] { auto pass = _sync.syncWithDevices({}, false); });
}

void FolderChangeWatch::stopPeriodic()
{
    _periodicTimer.reset();
}

// --- folder watch ----------------------------------------------------------------

void FolderChangeWatch::start()
{
    // Comes before the root check, so a root that is empty or not a folder also ends the old watch
    // and poll.
    stop();
    const QString root = fileserver::norm(_ctx.state().config.rootPath);
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return;
    auto watcher = std::make_unique<FolderWatcher>(root, root + QLatin1Char('/') + QString::fromUtf16(kTrashFolderName),
                                                   _ctx.deps().folderWatchLimit);
    if (watcher->start()) {
        QObject::connect(watcher.get(), &FolderWatcher::changed, this, [this] { onFolderChanged(); });
        // Kept only once it has started, so watchCount() gives 0 while the poll works alone.
        _watcher = std::move(watcher);
    } else {
        _ctx.log(QStringLiteral("папка не отслеживается, изменения находит только опрос"));
    }
    auto polling = startPoll(root, _watchGen);
}

void FolderChangeWatch::stop()
{
    // Resetting the timers cannot reach a poll that is suspended in a co_await. The new number
    // does: a poll begun under 1 finds 2 when it resumes and arms no further timer.
    ++_watchGen;
    _watcher.reset();
    _changeDebounce.reset();
    _pollTimer.reset();
}

int FolderChangeWatch::watchCount() const
{
    return _watcher ? _watcher->watchCount() : 0;
}

void FolderChangeWatch::onFolderChanged()
{
    // The pass's own writes would start the next pass.
    if (_sync.busy())
        return;
    // Replacing the handle restarts the wait, so changes at 0 ms and 1000 ms give one scan, at
    // 2500 ms.
    _changeDebounce = _ctx.timers().oneShot(kChangeDebounceMs, [this] { auto settling = onChangesSettled(); });
}

QCoro::Task<void> FolderChangeWatch::onChangesSettled()
{
    QPointer<FolderChangeWatch> self(this);
    auto scanning = _server.scanIndex(QStringLiteral("сканирование после изменения не удалось: "));
    co_await std::move(scanning);
    if (!self || _ctx.disposed())
        co_return;
    // Other devices only pull: without the wake they would see the change
    // at their next periodic pass.
    _hooks.wakeOthers();
    auto pass = _sync.syncWithDevices(_sync.lastPeers(), true);
    co_await std::move(pass);
}

// --- poll ------------------------------------------------------------------------

QCoro::Task<void> FolderChangeWatch::startPoll(QString root, int gen)
{
    QPointer<FolderChangeWatch> self(this);
    QString signature;
    // The signature is the baseline for polls without an index. With one, scan() itself reports
    // whether something changed, so none is computed.
    if (!_server.index()) {
        auto computing = _ctx.executors().runIo([root] { return fileserver::folderSignature(root); });
        signature = co_await std::move(computing);
    }
    if (!self || _ctx.disposed() || gen != _watchGen)
        co_return;
    _lastFolderSig = signature;
    schedulePoll(root, kFirstPollMs, gen);
}

void FolderChangeWatch::schedulePoll(const QString& root, qint64 delayMs, int gen)
{
    _pollTimer = _ctx.timers().oneShot(delayMs, [this, root, gen] {
        // The coroutine takes its values as parameters because its frame keeps those. Captures
        // would live in the lambda object, which is gone once the timer callback returns.
        auto polling = [](QPointer<FolderChangeWatch> self, QString folder, int generation) -> QCoro::Task<void> {
            const qint64 began = self->_ctx.clock().nowMs();
            QElapsedTimer took;
            took.start();
            auto pollingFolder = self->poll(folder);
            co_await std::move(pollingFolder);
            if (!self || self->_ctx.disposed() || generation != self->_watchGen || !self->_pollTimer)
                co_return;
            // The injected clock drives tests; the real one measures the work.
            const qint64 measured = std::max(self->_ctx.clock().nowMs() - began, qint64(took.elapsed()));
            // The next poll is armed only after this one has ended, so a slow folder does not pile
            // up polls.
            self->schedulePoll(folder, fileserver::nextPollDelayMs(measured), generation);
        }(QPointer<FolderChangeWatch>(this), root, gen);
    });
}

QCoro::Task<void> FolderChangeWatch::poll(QString root)
{
    // After a restart, a poll of the earlier generation may still be waiting on I/O. The new one
    // then does nothing and has its turn at the next delay.
    if (_pollBusy)
        co_return;
    _pollBusy = true;
    QPointer<FolderChangeWatch> self(this);
    bool changed = false;
    try {
        if (const auto index = _server.index()) {
            auto scanning = index->scan();
            changed = co_await std::move(scanning);
        } else {
            auto computing = _ctx.executors().runIo([root] { return fileserver::folderSignature(root); });
            const QString signature = co_await std::move(computing);
            // `self` is tested first because _lastFolderSig belongs to an object that may have
            // been destroyed during the wait.
            if (self && signature != _lastFolderSig) {
                _lastFolderSig = signature;
                changed = true;
            }
        }
    } catch (const std::exception&) {
        // The next poll tries again.
    }
    if (!self)
        co_return;
    _pollBusy = false;
    if (changed)
        onFolderChanged();
}

// --- remote auto-off -------------------------------------------------------------

void FolderChangeWatch::syncAutoOff(bool agentRunning)
{
    _autoOffTimer.reset();
    const int minutes = _ctx.state().config.remoteAutoOffMinutes;
    if (!agentRunning || minutes <= 0)
        return;
    // The product is taken in qint64, as in int it would overflow from 35,792 minutes on.
    _autoOffTimer = _ctx.timers().oneShot(qint64(minutes) * 60'000, [this, minutes] { _hooks.onAutoOff(minutes); });
}

void FolderChangeWatch::dispose()
{
    stop();
    stopPeriodic();
    _autoOffTimer.reset();
}

} // namespace orbvane
