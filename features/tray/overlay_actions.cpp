/*
 * Runs the capture actions behind the floating buttons as coroutines on the container's capture
 * services. An action first turns its slot into a client id and a folder, since a new capture has
 * nowhere to go without one, then awaits the service, reports through notify() and wakes the
 * slot's sync after a save. Whether a recorder is running is asked of the capture services, not
 * remembered here, so separate instances agree on it. Slots and texts are taken by value because
 * the coroutines use them after suspending.
 */
#include "features/tray/overlay_actions.h"

#include "core/app/capture_services.h"
#include "core/app/capture_state.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/fileserver/file_server_controller.h"
#include "core/i18n/app_locales.h"
#include "core/models/account_slot.h"
#include "core/storage/routing_repository.h"
#include "core/util/app_error.h"
#include "core/util/ignoring_failure.h"
#include "core/util/log_categories.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/container/app_container.h"
#include "features/screens/screen_context.h"
#include "features/tray/unique_dest.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations_lookup.h"

#include <QDir>
#include <QFile>

namespace orbvane {

OverlayActions::OverlayActions(AppContainer& app, ShellLookup shell, bool background, TrayHooks hooks)
    : _app(app), _shell(std::move(shell)), _background(background), _hooks(std::move(hooks))
{
}

QString OverlayActions::slotOf(const QString& slot) const
{
    return slot.isEmpty() ? _app.core().routing().getOrCreateClientId() : slot;
}

// A slot without a file server controller gives the same empty string as one without a folder, so
// callers test only for empty.
QString OverlayActions::rootOf(const QString& slot) const
{
    FileServerController* controller = _app.core().fileServerController(slot);
    return controller ? controller->state().config.rootPath : QString();
}

QString OverlayActions::notesFolderOf(const QString& root)
{
    return root + QStringLiteral("/#notes");
}

void OverlayActions::wakeSync(const QString& slot) const
{
    FileServerController* controller = _app.core().fileServerController(slot);
    if (!controller)
        return;
    // Reported only when there is a controller, so the hook sees just the syncs that are really
    // started.
    _hooks.operation(QStringLiteral("syncWithDevices"), {{"clientId", slot}, {"force", true}});
    // Detached with its failure ignored: the capture is already saved, and a sync error must not
    // turn it into a failed action.
    ErrorReporter::runDetached(
        ignoringFailure(controller->syncWithDevices({}, true), QStringLiteral("folder sync after a capture")));
}

// Picks one outlet per notice: the notifier if set, else the snack bar, else the runner. The
// notifier comes before the background check and bypasses the notice hook.
void OverlayActions::notify(const QString& key, const QString& text) const
{
    if (text.isEmpty())
        return;
    if (_notifier)
        return _notifier(key, text);
    // A background action skips the lookup even when a shell exists. An empty lookup function
    // counts as no shell, so both cases fall through to the runner.
    const ScreenContext* shell = _background || !_shell ? nullptr : _shell();
    if (shell) {
        shell->snackBars.hideMessage();
        shell->snackBars.showMessage(text);
        _hooks.notice(key, QStringLiteral("snack"));
        return;
    }
    _hooks.notice(key, QStringLiteral("runner"));
    ErrorReporter::runDetached(_app.graph().vpnChannel().notifySystemMessage(text));
}

AppLocalizations OverlayActions::texts() const
{
    // English stands in when the system reports no locale.
    return lookupAppLocalizationsWithoutView(_app.core().routing().getAppLocale(),
                                             AppLocales::system().value_or(LocaleTag::parse(u"en")));
}

// An empty function brings back the snack bar and runner routing, since notify() tests it before
// use.
void OverlayActions::setNotifier(std::function<void(const QString& key, const QString& text)> notifier)
{
    _notifier = std::move(notifier);
}

// Never suspends. Being a coroutine still matters for errors: they are kept in the task and
// rethrown where textNote() awaits it, inside its try block.
QCoro::Task<QString> OverlayActions::writeNote(QString root, QString fileName, QString text)
{
    const QString folder = notesFolderOf(root);
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("cannot create the notes folder"));
    // Yields the path to write to, or none for a name it does not accept, which ends the write
    // before a file is opened.
    const std::optional<QString> target = uniqueDest(folder, fileName);
    if (!target)
        throw AppError(QStringLiteral("the note's name is not a plain file name"));
    // QFile buffers writes, so the flush is part of the check: a full disk may show up only there.
    // The destructor closes the file on every way out.
    QFile file(*target);
    // NewOnly: never replaces a file, nor follows a link put there meanwhile.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(text.toUtf8()) < 0 || !file.flush())
        throw AppError(QStringLiteral("cannot write the note: %1").arg(file.errorString()));
    co_return *target;
}

// Missing folder, shell or note each end it with false, and only the missing folder gives a
// notice. Exceptions are logged and become the one notice at the end.
QCoro::Task<bool> OverlayActions::textNote(QString slot)
{
    const AppLocalizations l = texts();
    try {
        slot = slotOf(slot);
        const QString root = rootOf(slot);
        if (root.isEmpty()) {
            notify(QStringLiteral("fsNoFolder"), l.fsNoFolder());
            co_return false;
        }
        // Asked for even when the background flag is set: the flag only steers notices, while
        // composing needs a shell to show itself over.
        const ScreenContext* shell = _shell ? _shell() : nullptr;
        if (!shell)
            co_return false;
        auto composing = _app.captureState().capture().composeTextNote(shell);
        const std::optional<TextNote> note = co_await std::move(composing);
        if (!note)
            co_return false;
        auto writing = writeNote(root, note->fileName, note->text);
        co_await std::move(writing);
        notify(QStringLiteral("textNoteSaved"), l.textNoteSaved());
        wakeSync(slot);
        co_return true;
    } catch (const std::exception& error) {
        qCInfo(lcApp, "text note not saved: %s", error.what());
    }
    // Reached only from the catch, since every path through the try block returns.
    notify(QStringLiteral("fbOpFailed"), l.fbOpFailed());
    co_return false;
}

// Starts or stops depending on whether the recorder is running at the time of the call. The result
// is read back from the recorder, so a failed start gives false.
QCoro::Task<bool> OverlayActions::voiceToggle(QString slot)
{
    const AppLocalizations l = texts();
    CaptureServices& capture = _app.captureState().capture();
    try {
        slot = slotOf(slot);
        if (!capture.voiceRecording()) {
            // Checked before the start: a recording for a slot without a
            // folder would have nowhere to go when it stops.
            if (rootOf(slot).isEmpty()) {
                notify(QStringLiteral("fsNoFolder"), l.fsNoFolder());
                co_return false;
            }
            _hooks.operation(QStringLiteral("voiceStart"), {{"clientId", slot}});
            auto starting = capture.startVoice(slot);
            // A refused start does not return early: the runner is still told the state below, so
            // its button does not stay on for a recording that never began.
            if (!co_await std::move(starting)) {
                if (capture.voiceLastError() == QLatin1String("mic"))
                    notify(QStringLiteral("voiceNoMicPermission"), l.voiceNoMicPermission());
                else
                    notify(QStringLiteral("voiceFailed"), l.voiceFailed());
            }
            // Sends the recorder's actual state rather than assuming true. The failure is ignored
            // so that a runner error cannot report a running recording as failed.
            auto telling = ignoringFailure(_app.graph().vpnChannel().setVoiceRecording(slot, capture.voiceRecording()),
                                           QStringLiteral("voice recording state"));
            co_await std::move(telling);
            co_return capture.voiceRecording();
        }
        // A recording made for another slot is left alone. With one running for slot A, a toggle
        // for B returns true and A's goes on. When the recorder names no slot, the stop goes
        // ahead.
        const QString recordingFor = capture.voiceRecordingSlot();
        if (!recordingFor.isEmpty() && recordingFor != slot)
            co_return true;
        _hooks.operation(QStringLiteral("voiceStop"), {{"clientId", slot}});
        auto saving = capture.stopAndSaveVoice(rootOf(slot));
        const std::optional<QString> saved = co_await std::move(saving);
        // Sent whether or not the file was saved, and before the notice, so the runner's button
        // goes off in both cases.
        auto telling = ignoringFailure(_app.graph().vpnChannel().setVoiceRecording(slot, false),
                                       QStringLiteral("voice recording state"));
        co_await std::move(telling);
        if (saved) {
            notify(QStringLiteral("voiceSaved"), l.voiceSaved());
            wakeSync(slot);
        } else {
            notify(QStringLiteral("voiceFailed"), l.voiceFailed());
        }
        co_return capture.voiceRecording();
    } catch (const std::exception& error) {
        qCInfo(lcApp, "voice note failed: %s", error.what());
    }
    notify(QStringLiteral("voiceFailed"), l.voiceFailed());
    // Asked again after an error, because the exception may have come before or after the recorder
    // changed state.
    co_return capture.voiceRecording();
}

QCoro::Task<void> OverlayActions::clipboardToNotes(QString slot)
{
    const AppLocalizations l = texts();
    try {
        slot = slotOf(slot);
        const QString root = rootOf(slot);
        if (root.isEmpty()) {
            notify(QStringLiteral("fsNoFolder"), l.fsNoFolder());
            co_return;
        }
        RoutingRepository& routing = _app.core().routing();
        auto saving = _app.captureState().capture().saveClipboardToNotes(root, routing.pasteImageFormat(),
                                                                         routing.pasteTextFormat());
        // The number of items saved. Below 1 the clipboard is reported as empty and no sync is
        // started; otherwise the count goes into the notice.
        const int count = co_await std::move(saving);
        if (count < 1) {
            notify(QStringLiteral("fbClipboardEmpty"), l.fbClipboardEmpty());
        } else {
            notify(QStringLiteral("fbPasted"), l.fbPasted(count));
            wakeSync(slot);
        }
        co_return;
    } catch (const std::exception& error) {
        qCInfo(lcApp, "clipboard not saved: %s", error.what());
    }
    notify(QStringLiteral("fbOpFailed"), l.fbOpFailed());
}

QCoro::Task<void> OverlayActions::screenshot(QString slot)
{
    const AppLocalizations l = texts();
    try {
        slot = slotOf(slot);
        const QString root = rootOf(slot);
        if (root.isEmpty()) {
            notify(QStringLiteral("fsNoFolder"), l.fsNoFolder());
            co_return;
        }
        auto capturing = _app.captureState().capture().captureScreenshot(root);
        if (co_await std::move(capturing)) {
            notify(QStringLiteral("screenshotSaved"), l.screenshotSaved());
            wakeSync(slot);
            co_return;
        }
    } catch (const std::exception& error) {
        qCInfo(lcApp, "screenshot failed: %s", error.what());
    }
    // Shared by two failures: a capture that returned false and one that threw. Only a saved
    // screenshot or a missing folder returns earlier.
    notify(QStringLiteral("screenshotFailed"), l.screenshotFailed());
}

// Finds the owner of a saved file by comparing it with each slot's folder, in list order; the
// first match wins.
QString OverlayActions::slotHolding(const QString& path, const QString& fallback) const
{
    for (const AccountSlot& candidate : _app.core().routing().listAccountSlots()) {
        const QString root = rootOf(candidate.clientId);
        // The added slash keeps the match on whole folder names: root "/data/a" holds
        // "/data/a/#notes/x" but not "/data/ab/x". Slots without a folder are skipped, as their
        // empty root would match any path starting with a slash.
        if (!root.isEmpty() && path.startsWith(root + QLatin1Char('/')))
            return candidate.clientId;
    }
    return fallback;
}

QCoro::Task<bool> OverlayActions::recordToggle(QString slot)
{
    const AppLocalizations l = texts();
    CaptureServices& capture = _app.captureState().capture();
    try {
        slot = slotOf(slot);
        // The stop comes before the folder check, so a running recording can be ended from a slot
        // that has no folder.
        if (capture.screenRecording()) {
            _hooks.operation(QStringLiteral("recordStop"), {{"clientId", slot}});
            auto stopping = capture.stopScreenRecord();
            // The one recorder may have started for another slot: the file
            // tells whose folder it went to.
            if (const std::optional<QString> saved = co_await std::move(stopping))
                wakeSync(slotHolding(*saved, slot));
            co_return capture.screenRecording();
        }
        const QString root = rootOf(slot);
        if (root.isEmpty()) {
            notify(QStringLiteral("fsNoFolder"), l.fsNoFolder());
            co_return false;
        }
        _hooks.operation(QStringLiteral("recordStart"), {{"clientId", slot}});
        auto starting = capture.startScreenRecord(root);
        co_await std::move(starting);
        // The start's success is read from the recorder's state, not from the awaited call. A
        // denied permission gets its own notice so the user knows what to change.
        if (!capture.screenRecording()) {
            if (capture.screenRecordDenied())
                notify(QStringLiteral("recordNoScreenPermission"), l.recordNoScreenPermission());
            else
                notify(QStringLiteral("recordStartFailed"), l.recordStartFailed());
        }
    } catch (const std::exception& error) {
        qCInfo(lcApp, "screen recording failed: %s", error.what());
    }
    co_return capture.screenRecording();
}

// Unlike the other actions it has no try block, so a camera or saving error reaches the caller.
// None means no folder, while 0 means no shell or no photo saved.
QCoro::Task<std::optional<int>> OverlayActions::photos(QString slot)
{
    slot = slotOf(slot);
    const QString root = rootOf(slot);
    if (root.isEmpty()) {
        notify(QStringLiteral("fsNoFolder"), texts().fsNoFolder());
        co_return std::nullopt;
    }
    const ScreenContext* shell = _shell ? _shell() : nullptr;
    if (!shell)
        co_return 0;
    auto shooting = _app.captureState().capture().shootPhotos(shell, root);
    const int count = co_await std::move(shooting);
    // With nothing saved there is neither a sync nor a notice.
    if (count > 0) {
        wakeSync(slot);
        notify(QStringLiteral("fbAddedFiles"), texts().fbAddedFiles(count));
    }
    co_return count;
}

} // namespace orbvane
