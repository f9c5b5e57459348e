/*
 * Derives what a share sheet shows from the watched server state and carries out its commands.
 * Commands go to the controller and their results come back through the watch, whose signal makes
 * publishView compute the whole view anew; closing the link also publishes directly. Since the
 * commands are coroutines, objects needed after a wait are held by QPointer and checked on
 * resuming.
 */
#include "features/fileserver/share_sheet_model.h"

#include "core/fileserver/file_server_controller.h"
#include "features/fileserver/panel_questions.h"
#include "features/fileserver/share_paths.h"

#include <QPointer>

#include <algorithm>

namespace orbvane {
namespace {

ShareLinkRow rowOf(const AppLocalizations& texts, const FileServerState& state, const FolderShare& share)
{
    // A share without a status entry counts as not connected. The comparison with cend comes first
    // so that a missing entry is not dereferenced.
    const auto status = state.shareStatus.constFind(share.id);
    return {share.subpath, share.name, shareGreenLabel(share, texts), state.shareUrl(share),
            status != state.shareStatus.cend() && status->connected};
}

} // namespace

ShareSheetModel::ShareSheetModel(const FileServerPanelDeps& deps, AppLocalizations texts, PanelQuestions& questions,
                                 QString path, QObject* parent)
    : ValueNotifier(ShareSheetView(), parent), _watch(deps.core, deps.activeSlotId), _texts(std::move(texts)),
      _questions(questions), _path(std::move(path))
{
    connect(&_watch, &ActiveFileServerWatch::changed, this, &ShareSheetModel::publishView);
    publishView();
}

QList<ShareLinkRow> ShareSheetModel::linkRows(const AppLocalizations& texts, const FileServerState& state,
                                              const std::optional<QString>& below, const QString& skip)
{
    QList<FolderShare> shares;
    for (const FolderShare& share : state.shares) {
        if (share.id == skip)
            continue;
        // The added slash makes this a test for real descendants: below "docs", "docs/img" stays
        // while "docs" and "docs2" are dropped. An empty BELOW drops just the share of the root,
        // and no BELOW keeps them all.
        if (below &&
            (below->isEmpty() ? share.subpath.isEmpty() : !share.subpath.startsWith(*below + QLatin1Char('/'))))
            continue;
        shares.append(share);
    }
    std::sort(shares.begin(), shares.end(),
              [](const FolderShare& a, const FolderShare& b) { return a.subpath < b.subpath; });
    QList<ShareLinkRow> rows;
    for (const FolderShare& share : std::as_const(shares))
        rows.append(rowOf(texts, state, share));
    return rows;
}

// The share is looked up again on each call instead of being stored, so it follows the controller
// the watch currently gives.
std::optional<FolderShare> ShareSheetModel::share() const
{
    return _watch.controller().shareForPath(_path);
}

QCoro::Task<void> ShareSheetModel::setReadOnly(bool on)
{
    if (!state().readOnly)
        co_return;
    // The root's switch changes the server's own setting even if the root has a link. For another
    // folder the flag belongs to its share, and nothing happens if that share is gone by now.
    if (state().isRoot) {
        auto setting = _watch.controller().setReadOnly(on);
        co_await std::move(setting);
    } else if (const auto own = share()) {
        auto setting = _watch.controller().setFolderShareReadOnly(own->id, on);
        co_await std::move(setting);
    }
}

QCoro::Task<void> ShareSheetModel::openLink()
{
    if (share())
        co_return;
    QPointer<ShareSheetModel> self(this);
    // The controller is fixed before the wait, so the error read afterwards is that of the one
    // that was asked to add the share, even if the active slot has changed.
    QPointer<FileServerController> controller(&_watch.controller());
    auto adding = controller->addFolderShare(_path);
    const std::optional<QString> id = co_await std::move(adding);
    if (!id && self && controller && controller->state().error)
        emit snack(*controller->state().error);
}

QCoro::Task<void> ShareSheetModel::refreshLink()
{
    const auto own = share();
    if (!own)
        co_return;
    // The controller and the share's id are taken before the question, so a yes applies to the
    // link that was asked about. The controller is checked again after the answer because it may
    // be gone by then.
    QPointer<FileServerController> controller(&_watch.controller());
    auto asking = _questions.ask({_texts.fsLinkRefresh(), _texts.fsLinkRefreshConfirm(), _texts.fsLinkRefresh()});
    if (!co_await std::move(asking) || !controller)
        co_return;
    auto regenerating = controller->regenerateFolderShareToken(own->id);
    co_await std::move(regenerating);
}

QCoro::Task<void> ShareSheetModel::closeLink()
{
    const auto own = share();
    if (!own)
        co_return;
    QPointer<ShareSheetModel> self(this);
    auto removing = _watch.controller().removeFolderShare(own->id);
    co_await std::move(removing);
    // The model may be destroyed during the removal. Testing _closed keeps two overlapping calls
    // from publishing the closing twice; once set, it is not reset.
    if (self && !_closed) {
        _closed = true;
        publishView();
    }
}

void ShareSheetModel::publishView()
{
    const FileServerState& server = _watch.state();
    const SharePaths paths(server.config.rootPath);
    ShareSheetView view;
    view.isRoot = paths.isRoot(_path);
    view.header = view.isRoot ? _texts.helpFolderTitle() : SharePaths::folderLabel(_path);
    view.qrTitle = SharePaths::folderLabel(_path);
    view.closed = _closed;
    const std::optional<FolderShare> own = share();
    // The root comes first: with a link of its own it still shows the server's setting, not the
    // share's.
    if (view.isRoot)
        view.readOnly = server.config.readOnly;
    else if (own)
        view.readOnly = own->readOnly;
    if (own) {
        view.link = rowOf(_texts, server, *own);
    } else {
        view.hint = view.isRoot ? _texts.fsLinkOpenRootHint() : _texts.fsLinkNotShared();
        view.openButton = true;
    }
    // For the folder "docs" under the root this asks for links below "docs"; for the root the
    // sub-path is "", which selects the links of its sub-folders.
    view.subfolders = linkRows(_texts, server, paths.subpathOf(_path).value_or(QString()), own ? own->id : QString());
    publish(view);
}

} // namespace orbvane
