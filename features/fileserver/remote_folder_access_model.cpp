/*
 * Turns the active file server's state into one view and passes the user's commands to that
 * server's controller. Commands do not edit the view: the controller's change comes back through
 * the watch, and publishView builds a new view from scratch. The account is a second source, and a
 * change in it is first applied to the server and then published. Commands that need an object
 * after an await hold it by QPointer, as the model or the controller may be gone by then.
 */
#include "features/fileserver/remote_folder_access_model.h"

#include "core/fileserver/file_server_controller.h"
#include "core/util/future_provider.h"
#include "features/fileserver/account_sync_actions.h"
#include "features/fileserver/account_verdict.h"
#include "features/fileserver/panel_questions.h"
#include "features/fileserver/sync_info_text.h"

#include <QPointer>

#include <cmath>

namespace orbvane {
namespace {

// Outcomes that keep this device out of sync until the user signs in again.
bool deviceLeftOut(SyncInfoKind kind)
{
    // Used for both the status line and the switch, so that the two agree about a device the
    // account left out.
    return kind == SyncInfoKind::deviceNotRecognized || kind == SyncInfoKind::deviceRemovedFromAccount;
}

} // namespace

RemoteFolderAccessModel::RemoteFolderAccessModel(const RemoteFolderAccessModelDeps& deps, AppLocalizations texts,
                                                 PanelQuestions& questions, QObject* parent)
    : ValueNotifier(RemoteFolderAccessView(), parent), _deps(deps), _watch(deps.core, deps.activeSlotId),
      _texts(std::move(texts)), _questions(questions)
{
    connect(&_watch, &ActiveFileServerWatch::changed, this, &RemoteFolderAccessModel::publishView);
    connect(&_deps.activeAccount, &NotifierBase::changed, this, [this] {
        syncFileServerFromAccount(_deps.core, _deps.activeSlotId, _deps.account);
        publishView();
    });
    // The connections above report later changes only, so the present account and state are
    // handled once by hand.
    syncFileServerFromAccount(_deps.core, _deps.activeSlotId, _deps.account);
    publishView();
}

QCoro::Task<void> RemoteFolderAccessModel::openAccess()
{
    // toggle works both ways, so without this check the command would stop a server that is
    // already running.
    if (_watch.state().running)
        co_return;
    // Taken once, so that both steps act on the same controller even if the active slot changes
    // during the await. Nothing after the await touches the model, so only the controller is
    // checked.
    QPointer<FileServerController> controller(&_watch.controller());
    auto rooting = controller->ensureDefaultRoot();
    co_await std::move(rooting);
    if (!controller)
        co_return;
    auto toggling = controller->toggle();
    co_await std::move(toggling);
}

QCoro::Task<void> RemoteFolderAccessModel::closeAccess()
{
    if (!_watch.state().running)
        co_return;
    auto toggling = _watch.controller().toggle();
    co_await std::move(toggling);
}

QCoro::Task<void> RemoteFolderAccessModel::setInternet(bool on)
{
    if (!state().internetEnabled)
        co_return;
    auto setting = _watch.controller().setRemoteEnabled(on, true);
    co_await std::move(setting);
}

QCoro::Task<void> RemoteFolderAccessModel::setSync(bool on)
{
    // The first test asks whether the switch is offered at all; a present false passes, or sync
    // could never be switched on.
    if (!state().sync || !state().syncEditable)
        co_return;
    QPointer<RemoteFolderAccessModel> self(this);
    auto setting = _watch.controller().setSyncEnabled(on);
    co_await std::move(setting);
    // _deps belongs to the model, so the model must still exist here. Switching off asks for no
    // account sync.
    if (on && self)
        kickAccountSync(_deps.core, _deps.activeSlotId, _deps.account, true);
}

QCoro::Task<void> RemoteFolderAccessModel::rescanAll()
{
    auto rescanning = _watch.controller().rescanAll();
    co_await std::move(rescanning);
}

QCoro::Task<void> RemoteFolderAccessModel::changePassword()
{
    QPointer<RemoteFolderAccessModel> self(this);
    // Picked before the question, so a yes applies to the server that was active when it was
    // asked, even if the slot changes while the dialog is open.
    QPointer<FileServerController> controller(&_watch.controller());
    auto asking =
        _questions.ask({_texts.fsChangePassword(), _texts.fsChangePasswordConfirm(), _texts.fsChangePassword()});
    if (!co_await std::move(asking) || !controller)
        co_return;
    auto regenerating = controller->regeneratePassword();
    co_await std::move(regenerating);
    if (self)
        emit snack(_texts.fsPasswordChanged());
}

SyncSubtitle RemoteFolderAccessModel::syncSubtitle(const AppLocalizations& texts, const FileServerState& state)
{
    SyncSubtitle subtitle;
    if (state.syncing) {
        subtitle.syncing = true;
        // Below 256 * 1024 = 262144 bytes progress stays empty and the text has no percentage.
        // From there on, a progress of 0.426 is shown as 43 percent.
        if (state.syncTotalBytes >= kSmallSyncBytes)
            subtitle.progress = state.syncProgress();
        subtitle.text = subtitle.progress ? texts.homeFolderSyncingPercent(int(std::lround(*subtitle.progress * 100)))
                                          : texts.homeFolderSyncing();
        return subtitle;
    }
    const SyncInfoKind kind = state.syncInfo.kind;
    // A switch turned off is not described by the last pass's outcome; a
    // device the account left out is, as that is why it cannot sync.
    const bool described = state.syncEnabled || deviceLeftOut(kind);
    const QString outcome = kind == SyncInfoKind::none || !described ? QString() : syncInfoText(texts, state.syncInfo);
    if (outcome.isEmpty()) {
        subtitle.text = texts.homeFolderSyncSub();
        return subtitle;
    }
    subtitle.text = outcome;
    // deviceRemovedFromAccount is not in this list: it also locks the switch, but its text keeps
    // the normal tone and two lines.
    subtitle.errorTone = kind == SyncInfoKind::deviceNotRecognized ||
                         kind == SyncInfoKind::folderSharedWithOtherAccount ||
                         kind == SyncInfoKind::folderContentsVanished;
    subtitle.maxLines = subtitle.errorTone ? 3 : 2;
    subtitle.errors = int(state.syncErrors.size());
    subtitle.rescan = subtitle.errors > 0;
    return subtitle;
}

void RemoteFolderAccessModel::publishView()
{
    const FileServerState& server = _watch.state();
    const bool remoteOn = server.config.remoteEnabled;
    // This runs on each publish, so the request is an unforced one; the forced one is left to
    // setSync.
    if (server.running && remoteOn && server.syncEnabled)
        kickAccountSync(_deps.core, _deps.activeSlotId, _deps.account, false);
    // Starts from the defaults, so a stopped server needs no clearing: no sync value, no cards,
    // lanCount 0.
    RemoteFolderAccessView view;
    view.running = server.running;
    view.internet = remoteOn;
    view.internetEnabled = server.running;
    if (server.running && remoteOn) {
        // The engine does not sync a device the account does not know,
        // whatever the stored flag: the switch shows what the line says.
        view.syncEditable = !deviceLeftOut(server.syncInfo.kind);
        // A stored true with deviceRemovedFromAccount gives false here and a locked switch; the
        // stored flag itself is not changed.
        view.sync = server.syncEnabled && view.syncEditable;
        view.syncSpinning = server.syncing;
        view.syncSubtitle = syncSubtitle(_texts, server);
        view.syncErrors = server.syncErrors;
    }
    view.trashTile = server.running;
    view.error = server.error;
    view.username = server.config.username;
    view.password = server.config.password;
    if (server.running) {
        // Local addresses must go in first, since lanCount marks where they end. The remote one is
        // added only when remote access is on and its address is not empty.
        for (const QString& url : server.lanUrls)
            view.cards.append({_texts.fsConnection(), url});
        view.lanCount = int(server.lanUrls.size());
        const QString remote = remoteOn ? server.remoteUrl() : QString();
        if (!remote.isEmpty())
            view.cards.append({_texts.fsFromAnywhere(), remote});
        view.noAddress = view.cards.isEmpty();
    }
    publish(view);
}

} // namespace orbvane
