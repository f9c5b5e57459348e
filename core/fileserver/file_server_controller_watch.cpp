// The file-server controller's folder watch, poll and periodic sync, the
// user's sync switch and its re-check, the full rescan, the reset of the
// sync index and the remote-access auto-off.
#include "core/files/builtin_ignore.h"
#include "core/files/folder_index.h"
#include "core/fileserver/file_server_controller.h"
#include "core/fileserver/folder_watcher.h"
#include "core/relay/remote_access_agent.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/util/clock.h"
#include "core/util/timer_source.h"
#include "core/webdav/webdav_server.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace orbvane {

using namespace prefkeys;

namespace {

// Two minutes between passes.
constexpr qint64 kPeriodicSyncMs = 120'000;
// Quiet time needed after the last change before a pass starts.
constexpr qint64 kChangeDebounceMs = 1'500;
constexpr qint64 kMinPollMs = 4'000;
constexpr qint64 kMaxPollMs = 180'000;
// The pause is eight times the length of the last poll, so between the two bounds polling takes
// about a ninth of the time, however large the folder is.
constexpr qint64 kPollCostFactor = 8;
const QString kRemoteVersionPrefix = QString::fromLatin1(kFsSyncRemoteVersionPrefix);
const QString kLocalVersionPrefix = QString::fromLatin1(kFsSyncLocalVersionPrefix);
const QString kPeerVersionPrefix = QStringLiteral("fs_sync_ver_");

} // namespace

void FileServerController::_startPeriodicSync()
{
    // An empty peer list and no force mark this as the routine pass, unlike the forced ones after
    // a change. The callback does not wait for it.
    _periodicTimer = _timers->periodic(kPeriodicSyncMs, [this] { auto pass = syncWithDevices({}, false); });
}

void FileServerController::_stopPeriodicSync()
{
    _periodicTimer.reset();
}

// --- folder watch ----------------------------------------------------------------

void FileServerController::_startFolderWatch()
{
    // Ends the previous watch and moves the generation on, so calling this twice does not leave
    // two polls running.
    _stopFolderWatch();
    const QString root = _norm(state().config.rootPath);
    // Without a folder there is neither a watch nor a poll until this is called again.
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return;
    auto watcher = std::make_unique<FolderWatcher>(root, root + QLatin1Char('/') + QString::fromUtf16(kTrashFolderName),
                                                   _deps.folderWatchLimit);
    // If the watcher does not start, it is dropped when this method returns and the poll alone
    // finds changes.
    if (watcher->start()) {
        QObject::connect(watcher.get(), &FolderWatcher::changed, this, [this] { _onFolderChanged(); });
        _watchSub = std::move(watcher);
    } else {
        _log(QStringLiteral("папка не отслеживается, изменения находит только опрос"));
    }
    // The poll runs beside a working watcher too. It carries the current generation, by which it
    // later learns that it has been replaced.
    auto polling = _startFolderPoll(root, _watchGen);
}

void FileServerController::_stopFolderWatch()
{
    // Resetting the timers cannot reach a poll that is already waiting for its scan. Such a poll
    // compares its generation with this counter when it resumes and gives up.
    ++_watchGen;
    _watchSub.reset();
    _changeDebounce.reset();
    _pollTimer.reset();
}

int FileServerController::folderWatchCount() const
{
    return _watchSub ? _watchSub->watchCount() : 0;
}

void FileServerController::_onFolderChanged()
{
    // The pass's own writes would start the next pass.
    if (_syncBusy)
        return;
    // Each change replaces the pending timer and so restarts the wait. Changes at 0, 1 and 2
    // seconds lead to one pass at 3.5 seconds.
    _changeDebounce = _timers->oneShot(kChangeDebounceMs, [this] { auto settling = _onChangesSettled(); });
}

// Scans first, then wakes the other devices, then runs a forced pass with the last peers. A failed
// scan is logged but does not hold back the other two steps.
QCoro::Task<void> FileServerController::_onChangesSettled()
{
    QPointer<FileServerController> self(this);
    if (const auto index = _index) {
        try {
            auto scanning = index->scan();
            co_await std::move(scanning);
        } catch (const std::exception& e) {
            if (self)
                _log(QStringLiteral("сканирование после изменения не удалось: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self || _disposed)
        co_return;
    // Other devices only pull: without the wake they would see the change
    // at their next periodic pass.
    if (_agent)
        _agent->notifyIndexChanged();
    auto pass = syncWithDevices(_lastPeers, true);
    co_await std::move(pass);
}

// --- poll ------------------------------------------------------------------------

qint64 FileServerController::_nextPollDelayMs(qint64 tookMs)
{
    // A poll of 200 ms gives 1,600 and is raised to 4,000; one of 2 seconds gives 16 seconds; one
    // of 30 seconds gives 240 and is cut to 180.
    return std::clamp(tookMs * kPollCostFactor, kMinPollMs, kMaxPollMs);
}

// Sums up the folder tree in one number, so that two polls can be compared without an index. It is
// static and works on its argument alone because it runs on a worker thread. A rewritten file
// shows through its size or modification time, not its content.
QString FileServerController::_folderSignature(const QString& root)
{
    // Collected first and sorted later, because QDirIterator promises no order and the same tree
    // must give the same signature.
    QStringList parts;
    // Hidden and system entries count too. Links to folders are listed but not followed, so a link
    // back to a parent cannot make the walk endless.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // isFile() looks through a link to its target, hence the second test: a link counts by its
        // path only, like a folder.
        if (info.isFile() && !info.isSymLink())
            parts.append(path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                         QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char(';'));
        else
            parts.append(path + QStringLiteral("/;"));
    }
    // Code-unit order, as the text compares.
    std::sort(parts.begin(), parts.end());
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const auto& part : std::as_const(parts))
        hash.addData(part.toUtf8());
    const QByteArray digest = hash.result();
    // Packs the first 8 of the 20 SHA-1 bytes, highest first: bytes 1 and 2 give 1 * 256 + 2 = 258
    // after two rounds. The quint8 cast keeps bytes above 127 from being sign-extended over the
    // earlier ones.
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | quint8(digest[i]);
    return QString::number(value);
}

// Takes the signature that the first poll compares with. With an index this is skipped, as
// index->scan() reports changes itself.
QCoro::Task<void> FileServerController::_startFolderPoll(QString root, int gen)
{
    QPointer<FileServerController> self(this);
    QString signature;
    if (!_index) {
        auto computing = QtConcurrent::run([root] { return _folderSignature(root); });
        signature = co_await std::move(computing);
    }
    // A watch restarted in the meantime has its own baseline and timer; an outdated run must not
    // overwrite them.
    if (!self || _disposed || gen != _watchGen)
        co_return;
    _lastFolderSig = signature;
    _scheduleFolderPoll(root, kMinPollMs, gen);
}

void FileServerController::_scheduleFolderPoll(const QString& root, qint64 delayMs, int gen)
{
    // A one-shot timer armed again after each poll, not a periodic one, so the next delay can
    // follow the measured cost and a slow poll is not overtaken by the next.
    _pollTimer = _timers->oneShot(delayMs, [this, root, gen] {
        // The coroutine lambda captures nothing and takes parameters instead. Parameters are
        // copied into the coroutine's frame, while captures would die with the lambda object at
        // the first suspension.
        auto polling = [](QPointer<FileServerController> self, QString folder, int generation) -> QCoro::Task<void> {
            const qint64 began = self->_clock->nowMs();
            QElapsedTimer took;
            took.start();
            auto pollingFolder = self->_pollFolder(folder);
            co_await std::move(pollingFolder);
            if (!self || self->_disposed || generation != self->_watchGen || !self->_pollTimer)
                co_return;
            // The injected clock drives tests; the real one measures the work.
            const qint64 measured = std::max(self->_clock->nowMs() - began, qint64(took.elapsed()));
            self->_scheduleFolderPoll(folder, _nextPollDelayMs(measured), generation);
        }(QPointer<FileServerController>(this), root, gen);
    });
}

QCoro::Task<void> FileServerController::_pollFolder(QString root)
{
    // A poll left over from an earlier watch may still be scanning; this one then reports nothing
    // and its chain simply arms the next timer.
    if (_pollBusy)
        co_return;
    _pollBusy = true;
    QPointer<FileServerController> self(this);
    bool changed = false;
    try {
        if (const auto index = _index) {
            auto scanning = index->scan();
            changed = co_await std::move(scanning);
        } else {
            auto computing = QtConcurrent::run([root] { return _folderSignature(root); });
            const QString signature = co_await std::move(computing);
            // The new signature is kept at once, so the same change is reported by one poll only.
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
    // Reached after a failed scan as well, since the handler above swallows the exception;
    // otherwise one error would block all later polls.
    _pollBusy = false;
    // Takes the same way as a watcher event, so changes found by both share one debounce.
    if (changed)
        _onFolderChanged();
}

// --- sync switch -----------------------------------------------------------------

QCoro::Task<void> FileServerController::setSyncEnabled(bool on)
{
    if (state().syncEnabled == on)
        co_return;
    // The stored value goes first because _reassertSyncFlag treats it as the one to follow.
    auto storing = _deps.routing.preferences().setValue(kFsSyncDevices, _sk(kFsSyncDevices.bareName()), on);
    co_await std::move(storing);
    auto applying = _applySyncFlag(on);
    co_await std::move(applying);
}

QCoro::Task<void> FileServerController::_applySyncFlag(bool on)
{
    _update({.syncEnabled = on});
    if (_server)
        _server->config().syncEnabled = on;
    // The watch lives only while the server runs; its next start brings it.
    if (on && _server)
        _startFolderWatch();
    else if (!on)
        _stopFolderWatch();
    // An agent that holds either value of the flag is stopped before _syncAgent runs, so the old
    // registration does not live on. Without a flag there is nothing to renew.
    if (_agentSyncFlag) {
        auto stopping = _stopAgent();
        co_await std::move(stopping);
        auto starting = _syncAgent();
        co_await std::move(starting);
    }
}

QCoro::Task<void> FileServerController::_reassertSyncFlag()
{
    if (!_agentSyncFlag)
        co_return;
    auto& prefs = _deps.routing.preferences();
    try {
        auto reloading = prefs.reload();
        co_await std::move(reloading);
    } catch (const std::exception& e) {
        _log(QStringLiteral("настройки не перечитаны: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    const bool stored = prefs.value(kFsSyncDevices, _sk(kFsSyncDevices.bareName()));
    // The flag may have been cleared during the reload, so it is tested again before it is
    // dereferenced.
    if (!_agentSyncFlag || stored == *_agentSyncFlag)
        co_return;
    auto applying = _applySyncFlag(stored);
    co_await std::move(applying);
}

// --- rescan and reset ------------------------------------------------------------

bool FileServerController::_isOwnKey(const QString& key) const
{
    // Keys of a legacy slot carry no suffix of their own, so they are told apart by lacking the
    // marker found in other slots' keys.
    if (_deps.routing.isLegacySlot(_slotId))
        return !key.contains(QLatin1String("::a::"));
    return key.endsWith(slotSuffix(_slotId));
}

// A key must match a prefix and belong to this slot. The prefix alone would also take the versions
// of other slots kept in the same preferences.
QCoro::Task<void> FileServerController::_removeOwnKeys(QStringList prefixes)
{
    auto& prefs = _deps.routing.preferences();
    for (const auto& key : prefs.keys()) {
        const bool matches = std::any_of(prefixes.begin(), prefixes.end(),
                                         [&](const QString& prefix) { return key.startsWith(prefix); });
        if (!matches || !_isOwnKey(key))
            continue;
        auto removing = prefs.remove(key);
        co_await std::move(removing);
    }
}

QCoro::Task<void> FileServerController::rescanAll()
{
    QPointer<FileServerController> self(this);
    // A full rescan starts every device afresh: no back-off, no shortcut.
    _peerMisses.clear();
    // Cleared together with the misses and back-off times, so no device is left out of the pass
    // below because of earlier failures.
    _versionSkips.clear();
    _peerBackoffUntil.clear();
    auto removing = _removeOwnKeys({kRemoteVersionPrefix, kLocalVersionPrefix});
    co_await std::move(removing);
    if (const auto index = _index) {
        try {
            auto scanning = index->scan();
            co_await std::move(scanning);
        } catch (const std::exception& e) {
            // The controller may be gone by the time the scan fails, so even logging needs the
            // check.
            if (self)
                _log(QStringLiteral("полное сканирование не удалось: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self)
        co_return;
    if (_agent)
        _agent->notifyIndexChanged();
    auto pass = syncWithDevices(_lastPeers, true);
    co_await std::move(pass);
}

QCoro::Task<void> FileServerController::resetSyncIndex()
{
    if (const auto index = _index) {
        auto resetting = index->reset();
        co_await std::move(resetting);
    }
    auto removing =
        _removeOwnKeys({kPeerVersionPrefix, kLocalVersionPrefix, QString::fromLatin1(kFsSyncManifestPrefix)});
    co_await std::move(removing);
    // Only a running server is stopped and started; by then the index and the stored keys are
    // already cleared.
    if (state().running) {
        auto stopping = stop();
        co_await std::move(stopping);
        auto starting = start();
        co_await std::move(starting);
    }
}

// --- remote auto-off -------------------------------------------------------------

void FileServerController::_syncAutoOffTimer()
{
    // Each call drops the running countdown, so the full time starts over. Zero or negative
    // minutes, or no agent flag, leave the timer off.
    _autoOffTimer.reset();
    const int minutes = state().config.remoteAutoOffMinutes;
    if (!_agentSyncFlag || minutes <= 0)
        return;
    // Widened before multiplying: 40,000 minutes are 2,400,000,000 ms, too many for a 32-bit int.
    _autoOffTimer = _timers->oneShot(qint64(minutes) * 60'000, [this, minutes] { _onAutoOff(minutes); });
}

void FileServerController::_onAutoOff(int minutes)
{
    // Pointer and minutes are parameters for the same reason as in the poll: they must survive the
    // wait. The message names the minutes the timer was armed with, even if the setting has
    // changed since.
    auto switching = [](QPointer<FileServerController> self, int armed) -> QCoro::Task<void> {
        // Not by the user: the slot's remote-access autostart stays.
        auto off = self->setRemoteEnabled(false);
        co_await std::move(off);
        if (self)
            self->_update({.error = QStringLiteral("Удалённый доступ автоматически выключен через ") +
                                    QString::number(armed) + QStringLiteral(" мин.")});
    }(QPointer<FileServerController>(this), minutes);
}

} // namespace orbvane
