/*
 * Takes what the platform channel holds for the app, carries it out and reports through a snack
 * bar or a native toast. Both intakes consume the pending item first and then look for a mounted
 * screen, which they look up again after waits because it may be gone by then. Shared files pass
 * through temporary copies before the import, and one count over files and text picks the message.
 * An overlay action becomes a Run that its handlers share by reference; the flags they set decide
 * where the notice goes and whether the focus returns at the end.
 */
#include "features/home/runner_intake.h"

#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/capture_services.h"
#include "core/app/capture_state.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/fileserver/file_server_controller.h"
#include "core/storage/routing_repository.h"
#include "core/util/ignoring_failure.h"
#include "core/util/log_categories.h"
#include "core/vpn/flag_notifier.h"
#include "core/vpn/rotate_default_server.h"
#include "core/vpn/vpn_controller.h"
#include "core/vpn/vpn_owned_by_other_account.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/container/app_container.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/router/app_router.h"
#include "features/screens/screen_context.h"
#include "features/tray/overlay_actions.h"
#include "features/tray/quick_button_notifier.h"
#include "features/tray/quick_button_notifiers.h"
#include "features/tray/remote_access_toggle.h"
#include "features/widgets/snack_bar_host.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <tuple>

namespace orbvane {

// One overlay action's run.
struct RunnerIntake::Run {
    QString action;
    // As given: empty stands for the active slot.
    QString slot;
    // The app came to the front only for this action: unless keepInFront is set, the notice goes
    // out as a toast and the focus returns afterwards.
    bool openedApp = false;
    // The user is needed in the app: it stays in front.
    bool keepInFront = false;
    // The run ended early; the focus stays.
    bool ended = false;
};

RunnerIntake::RunnerIntake(AppContainer& app, ShellLookup screen, TrayHooks hooks, Handoff handoff)
    : _app(app), _screen(std::move(screen)), _hooks(std::move(hooks)), _handoff(std::move(handoff))
{
}

std::pair<QString, QString> RunnerIntake::splitAction(const QString& text)
{
    // "repair::7" gives "repair" and "7"; "repair::" gives an empty slot, which stands for the
    // active one. "::7" has its separator at 0 and stays whole, and in "a::b::c" the slot is
    // "b::c", as only the first separator counts.
    const qsizetype split = text.indexOf(QLatin1String("::"));
    if (split < 1)
        return {text, QString()};
    return {text.left(split), text.mid(split + 2)};
}

QString RunnerIntake::rootOf(const QString& slot) const
{
    return OverlayActions(_app, _screen, false).rootOf(slot);
}

void RunnerIntake::wakeSync(const QString& slot)
{
    OverlayActions(_app, _screen, false, _hooks).wakeSync(slot);
}

void RunnerIntake::goTo(const QString& location)
{
    // Without a mounted screen there is no router to drive, so the request is dropped.
    if (const ScreenContext* screen = _screen ? _screen() : nullptr)
        screen->router.go(location);
}

// --- shared items ------------------------------------------------------------------

QCoro::Task<int> RunnerIntake::importCopies(QStringList files, std::optional<QString> folder)
{
    FileServerController& server = _app.core().activeFileServerCtrl();
    // The import moves what it is given: it gets copies, so the files the
    // user shared stay where they are.
    const QString cache = _app.core().paths().cacheDir();
    // QTemporaryDir creates only its own directory, not missing parents, so the cache directory
    // has to exist first.
    QDir().mkpath(cache);
    // Shared with the copying job, so the directory outlives whichever of the two ends last. This
    // coroutine keeps its own reference until the import is over; the last one to go removes the
    // directory with any copies left in it.
    auto staging = std::make_shared<QTemporaryDir>(cache + QStringLiteral("/shared-XXXXXX"));
    if (!staging->isValid())
        co_return 0;
    auto copying = _app.core().executors().runIo([files, staging] {
        QStringList copies;
        for (const QString& file : files) {
            const QFileInfo info(file);
            // Folders and paths that no longer exist are skipped, so the result can be shorter
            // than the input.
            if (!info.isFile())
                continue;
            // Each copy gets a numbered directory of its own, so files with equal names don't
            // collide and keep their names: /a/x.txt and /b/x.txt become 0/x.txt and 1/x.txt. A
            // failed copy doesn't advance the number, and the next file reuses that directory.
            const QString slotDir = staging->filePath(QString::number(copies.size()));
            const QString copy = slotDir + QLatin1Char('/') + info.fileName();
            if (QDir().mkpath(slotDir) && QFile::copy(file, copy))
                copies.append(copy);
        }
        return copies;
    });
    const QStringList copies = co_await std::move(copying);
    try {
        auto importing = server.importSharedFiles(copies, folder);
        // The await stays inside the try because a failure of the import surfaces here; it then
        // counts as nothing added instead of stopping the caller, which may still have text to
        // import.
        co_return co_await std::move(importing);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "shared files not taken: %s", error.what());
    }
    co_return 0;
}

QCoro::Task<void> RunnerIntake::consumeSharedItems()
{
    auto consuming = _app.graph().vpnChannel().consumePendingSharedItems();
    const SharedItems items = co_await std::move(consuming);
    // This also proves that the lookup function is set, so the later calls in this coroutine test
    // only its result.
    if (!_screen || !_screen() || (items.files.isEmpty() && items.text.isEmpty()))
        co_return;
    FileServerController& server = _app.core().activeFileServerCtrl();
    std::optional<QString> folder;
    if (items.chooseFolder) {
        try {
            auto ensuring = server.ensureDefaultRoot();
            co_await std::move(ensuring);
        } catch (const std::exception& error) {
            qCInfo(lcApp, "no default folder for shared items: %s", error.what());
        }
        // Read after the attempt above, whether or not it succeeded: a folder that is already
        // configured is still offered. With an empty root the picker is skipped and the folder
        // stays unset.
        const QString root = server.state().config.rootPath;
        const ScreenContext* screen = _screen();
        if (!screen)
            co_return;
        if (!root.isEmpty()) {
            // The text counts as one item next to the files: three files with text make 4, text
            // alone makes 1.
            const int count = int(items.files.size()) + (items.text.isEmpty() ? 0 : 1);
            auto picking = _app.captureState().capture().pickShareFolder(screen, root, count,
                                                                         _app.fileManager().showHiddenFiles().state());
            std::optional<QString> picked;
            try {
                picked = co_await std::move(picking);
            } catch (const CaptureUnavailable&) {
                // Without a picker the items go to the folder's top.
                picked = root;
            }
            if (!_screen())
                co_return;
            // No choice means nothing is imported and no notice is shown; the focus just goes
            // back. This differs from a missing picker, which has put the root into picked above.
            if (!picked) {
                auto returning = ignoringFailure(_app.graph().vpnChannel().returnToPreviousApp(),
                                                 QStringLiteral("return after the picker"));
                co_await std::move(returning);
                co_return;
            }
            auto remembering = _app.core().routing().setLastShareDir(*picked);
            co_await std::move(remembering);
            folder = *picked;
        }
    }
    // Adds up what was really taken from both kinds, so a failure in one doesn't hide the success
    // of the other.
    int count = 0;
    if (!items.files.isEmpty()) {
        auto importing = importCopies(items.files, folder);
        count = co_await std::move(importing);
    }
    if (!items.text.isEmpty()) {
        try {
            auto importing = server.importSharedText(items.text, folder);
            count += co_await std::move(importing);
        } catch (const std::exception& error) {
            qCInfo(lcApp, "shared text not taken: %s", error.what());
        }
    }
    // Fetched anew, since the imports above waited and a pointer from before them could belong to
    // a screen that is gone.
    const ScreenContext* screen = _screen();
    if (!screen)
        co_return;
    const AppLocalizations& l = screen->texts;
    QString key;
    QString text;
    // One added item is enough for the success text, which names the number: two of three files
    // plus a text give 3. At zero, the configured root tells a failed import from a slot that has
    // no folder yet.
    if (count >= 1) {
        key = QStringLiteral("homeSharedAddedToFolder");
        text = l.homeSharedAddedToFolder(count);
    } else if (!server.state().config.rootPath.isEmpty()) {
        key = QStringLiteral("homeSharedAddFailed");
        text = l.homeSharedAddFailed();
    } else {
        key = QStringLiteral("homeSharedSelectFolder");
        text = l.homeSharedSelectFolder();
    }
    screen->router.go(QStringLiteral("/quick-settings"));
    // The folder request also decides where the result goes: without it the user stays in the app
    // and sees a snack bar, with it the toast is shown before the focus leaves.
    if (!items.chooseFolder) {
        screen->snackBars.showMessage(text);
        _hooks.notice(key, QStringLiteral("snack"));
        co_return;
    }
    _hooks.notice(key, QStringLiteral("runner"));
    auto toasting =
        ignoringFailure(_app.graph().vpnChannel().showNativeToast(text), QStringLiteral("shared items toast"));
    co_await std::move(toasting);
    auto returning =
        ignoringFailure(_app.graph().vpnChannel().returnToPreviousApp(), QStringLiteral("return after shared items"));
    co_await std::move(returning);
}

// --- overlay actions ----------------------------------------------------------------

QCoro::Task<void> RunnerIntake::consumeOverlayAction()
{
    auto consuming = _app.graph().vpnChannel().consumePendingOverlayAction();
    const std::optional<QString> pending = co_await std::move(consuming);
    if (!pending || !_screen || !_screen())
        co_return;
    // Asked only once an action is known to be pending, so an empty intake leaves this answer
    // unconsumed.
    auto asking = _app.graph().vpnChannel().consumeOverlayOpenedApp();
    const bool openedApp = co_await std::move(asking);
    if (!_screen())
        co_return;
    // Lives in this coroutine's frame. The handlers and their notifier lambdas hold references to
    // it, which is sound because each handler is awaited before the frame ends.
    Run run;
    std::tie(run.action, run.slot) = splitAction(*pending);
    run.openedApp = openedApp;
    // A failing action is logged and goes no further, so the return of the focus below still takes
    // place.
    try {
        auto running = runAction(run);
        co_await std::move(running);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "overlay action %s failed: %s", qPrintable(run.action), error.what());
    }
    if (run.openedApp && !run.keepInFront && !run.ended) {
        auto returning = ignoringFailure(_app.graph().vpnChannel().returnToPreviousApp(),
                                         QStringLiteral("return after an overlay action"));
        co_await std::move(returning);
    }
}

void RunnerIntake::report(Run& run, const QString& key, const QString& text)
{
    if (text.isEmpty())
        return;
    // The flags are read at the moment of the call, so a handler that wants the app to stay must
    // set keepInFront before it reports; otherwise the notice goes out as a toast.
    if (!run.openedApp || run.keepInFront) {
        if (const ScreenContext* screen = _screen ? _screen() : nullptr) {
            screen->snackBars.showMessage(text);
            _hooks.notice(key, QStringLiteral("snack"));
        }
        return;
    }
    _hooks.notice(key, QStringLiteral("runner"));
    // This method is no coroutine and can't wait for the toast, so the call runs on its own with
    // its failure ignored.
    ErrorReporter::runDetached(
        ignoringFailure(_app.graph().vpnChannel().showNativeToast(text), QStringLiteral("overlay action toast")));
}

// Picks the handler by the action's name. An unknown name matches no branch and does nothing,
// after which the caller still returns the focus if the app was opened for it.
QCoro::Task<void> RunnerIntake::runAction(Run& run)
{
    const QString& action = run.action;
    if (action == QLatin1String("notes_paste")) {
        auto pasting = notesPaste(run);
        co_await std::move(pasting);
    } else if (action == QLatin1String("voice_toggle")) {
        auto toggling = voiceToggle(run);
        co_await std::move(toggling);
    } else if (action == QLatin1String("text_note")) {
        OverlayActions actions(_app, _screen, false, _hooks);
        auto writing = actions.textNote(run.slot);
        co_await std::move(writing);
    } else if (action == QLatin1String("photo_scan") || action == QLatin1String("photo_shot")) {
        auto shooting = photos(run);
        co_await std::move(shooting);
    } else if (action == QLatin1String("file_server")) {
        run.keepInFront = true;
        goTo(QStringLiteral("/quick-settings"));
    } else if (action == QLatin1String("change_server")) {
        auto changing = changeServer(run);
        co_await std::move(changing);
    } else if (action == QLatin1String("repair")) {
        _hooks.operation(QStringLiteral("repairConnection"));
        auto repairing = _app.graph().vpnController().repairConnection();
        const bool repaired = co_await std::move(repairing);
        // Kept by value, because the OverlayActions object it comes from is a temporary that ends
        // with this statement.
        const AppLocalizations l = OverlayActions(_app, _screen, false).texts();
        if (repaired)
            report(run, QStringLiteral("homeRepairing"), l.homeRepairing());
        else
            report(run, QStringLiteral("homeRepairFailed"), l.homeRepairFailed());
    } else if (action == QLatin1String("connect")) {
        auto connecting = connect(run);
        co_await std::move(connecting);
    } else if (action == QLatin1String("open")) {
        // Nothing else to do: the app is in front already, and the flag keeps the caller from
        // giving the focus back.
        run.keepInFront = true;
    } else if (action == QLatin1String("fs_toggle") || action == QLatin1String("remote_toggle")) {
        auto toggling = fileServerToggle(run, action == QLatin1String("remote_toggle"));
        co_await std::move(toggling);
    }
}

QCoro::Task<void> RunnerIntake::notesPaste(Run& run)
{
    std::optional<OverlayActions> actions = reportingActions(run);
    if (!actions)
        co_return;
    auto pasting = actions->clipboardToNotes(run.slot);
    co_await std::move(pasting);
}

QCoro::Task<void> RunnerIntake::voiceToggle(Run& run)
{
    // The overlay actions check the slot's folder before a start, so a
    // recording never runs for a slot that has nowhere to keep it.
    OverlayActions actions(_app, _screen, false, _hooks);
    // The lambda holds the run by reference, so the notifier must not be called after the run has
    // ended; awaiting the toggle below keeps the two together.
    actions.setNotifier([this, &run](const QString& key, const QString& text) { report(run, key, text); });
    auto toggling = actions.voiceToggle(run.slot);
    co_await std::move(toggling);
}

QCoro::Task<void> RunnerIntake::photos(Run& run)
{
    std::optional<OverlayActions> actions = reportingActions(run);
    if (!actions)
        co_return;
    auto shooting = actions->photos(run.slot);
    co_await std::move(shooting);
}

std::optional<OverlayActions> RunnerIntake::reportingActions(Run& run)
{
    OverlayActions actions(_app, _screen, false, _hooks);
    // The slot is resolved first, since an empty one stands for the active slot and the folder has
    // to be looked up for a real id.
    if (rootOf(actions.slotOf(run.slot)).isEmpty()) {
        // The user has to choose a folder in the app first.
        run.keepInFront = true;
        // Both flags are set before the report, which therefore shows a snack bar in the app and
        // not a toast over another one.
        run.ended = true;
        report(run, QStringLiteral("fsNoFolder"), actions.texts().fsNoFolder());
        return std::nullopt;
    }
    actions.setNotifier([this, &run](const QString& key, const QString& text) { report(run, key, text); });
    return actions;
}

QCoro::Task<void> RunnerIntake::changeServer(Run& run)
{
    const AppLocalizations l = OverlayActions(_app, _screen, false).texts();
    // The interim message is for a user who is already in the app. When the app was opened for the
    // action, only the final status goes out, as a toast.
    if (!run.openedApp) {
        if (const ScreenContext* screen = _screen()) {
            screen->snackBars.showMessage(l.homeSearchingServer());
            _hooks.notice(QStringLiteral("homeSearchingServer"), QStringLiteral("snack"));
        }
    }
    _hooks.operation(QStringLiteral("rotateToNextForeignServer"));
    auto rotating = rotateDefaultServer(_app.graph().vpnController(), _app.core().serverList());
    const QString status = co_await std::move(rotating);
    const ScreenContext* screen = _screen();
    // Same condition as for showing it: the search message is taken down before the result takes
    // its place.
    if (screen && !run.openedApp)
        screen->snackBars.hideMessage();
    report(run, QStringLiteral("serverStatus"), status);
}

QCoro::Task<void> RunnerIntake::connect(Run& run)
{
    RoutingRepository& routing = _app.core().routing();
    // Switches only for a named slot that isn't active yet: with "a" active, "b" switches, while
    // "a" or an empty slot connects as it is.
    if (!run.slot.isEmpty() && run.slot != routing.getOrCreateClientId()) {
        _hooks.operation(QStringLiteral("switchActiveSlot"), {{"clientId", run.slot}});
        auto switching = routing.switchActiveSlot(run.slot);
        co_await std::move(switching);
        // The notifier's value predates the switch, so it is dropped before the connect starts.
        _app.accounts().activeSlotId().invalidate();
    }
    // Carries the conflict out of the handler, because co_await isn't allowed inside a catch block
    // and the hand-off has to wait.
    std::optional<QString> owner;
    try {
        _hooks.operation(QStringLiteral("connect"), {{"freshConfig", true}});
        VpnController::ConnectOptions options;
        options.freshConfig = true;
        auto connecting = _app.graph().vpnController().connect(options);
        co_await std::move(connecting);
    } catch (const VpnOwnedByOtherAccount& conflict) {
        owner = conflict.ownerSlot();
    } catch (const std::exception& error) {
        qCInfo(lcApp, "overlay connect failed: %s", error.what());
    }
    // Reached without an owner both after a successful connect and after a logged failure; neither
    // shows a notice here.
    if (!owner)
        co_return;
    // Set even when no hand-off can be offered: the conflict needs the user, so the focus isn't
    // returned.
    run.keepInFront = true;
    if (!_screen() || !_handoff)
        co_return;
    _hooks.operation(QStringLiteral("handoff"), {{"owner", *owner}});
    auto handing = _handoff(*owner);
    co_await std::move(handing);
}

QCoro::Task<void> RunnerIntake::fileServerToggle(Run& run, bool remote)
{
    goTo(QStringLiteral("/quick-settings"));
    // The controller is looked up by id, so an empty slot is replaced by the active slot's id
    // first.
    const QString slot = run.slot.isEmpty() ? _app.core().routing().getOrCreateClientId() : run.slot;
    FileServerController* server = _app.core().fileServerController(slot);
    if (!server)
        co_return;
    const AppLocalizations l = OverlayActions(_app, _screen, false).texts();
    if (remote) {
        auto toggling = toggleRemoteAccess(*server, _hooks);
        co_await std::move(toggling);
    } else {
        _hooks.operation(QStringLiteral("toggle"), {{"clientId", slot}});
        auto toggling = server->toggle();
        co_await std::move(toggling);
    }
    // Comes after the toggle, so that the overlay is synced against the new state, and before the
    // notice.
    auto syncing = _app.quickButtons().quickButton(QuickButtonNotifier::Kind::remoteFloating).syncOverlay();
    co_await std::move(syncing);
    // The text follows the state read back after the toggle and not the one that was asked for. A
    // plain toggle goes by whether the server runs, a remote one by the remote switch in its
    // config.
    if (!remote)
        report(run, server->state().running ? QStringLiteral("fsAccessOn") : QStringLiteral("fsAccessOff"),
               server->state().running ? l.fsAccessOn() : l.fsAccessOff());
    else if (server->state().config.remoteEnabled)
        report(run, QStringLiteral("fbRemoteWorldOn"), l.fbRemoteWorldOn());
    else
        report(run, QStringLiteral("fbRemoteWorldOff"), l.fbRemoteWorldOff());
}

} // namespace orbvane
