/*
 * Builds the trash tile's view from the watched server state and the controller's retention
 * setting, and forwards the tile's commands to the controller. A new size arrives through the
 * watch, whose signal runs publishView.
 */
#include "features/fileserver/trash_tile_model.h"

#include "core/diagnostics/error_reporter.h"
#include "core/fileserver/file_server_controller.h"
#include "features/fileserver/panel_formats.h"
#include "features/fileserver/panel_questions.h"

#include <QPointer>

namespace orbvane {

TrashTileModel::TrashTileModel(const FileServerPanelDeps& deps, AppLocalizations texts, PanelQuestions& questions,
                               QObject* parent)
    : ValueNotifier(TrashTileView(), parent), _watch(deps.core, deps.activeSlotId), _texts(std::move(texts)),
      _questions(questions)
{
    connect(&_watch, &ActiveFileServerWatch::changed, this, &TrashTileModel::publishView);
    publishView();
}

void TrashTileModel::firstFrame()
{
    ErrorReporter::runDetached(measure(&_watch.controller()));
}

// Static and given a guarded controller, so the measurement does not depend on the model still
// existing when it ends.
QCoro::Task<void> TrashTileModel::measure(QPointer<FileServerController> controller)
{
    if (!controller)
        co_return;
    auto measuring = controller->refreshTrashSize();
    co_await std::move(measuring);
}

QCoro::Task<void> TrashTileModel::setRetention(int days)
{
    QPointer<TrashTileModel> self(this);
    auto storing = _watch.controller().setTrashRetentionDays(days);
    co_await std::move(storing);
    // The retention days are read from the controller, not from the watched state, so the view is
    // published here once they are stored, provided the model still exists.
    if (self)
        publishView();
}

QCoro::Task<void> TrashTileModel::empty()
{
    if (!state().emptyEnabled)
        co_return;
    QPointer<TrashTileModel> self(this);
    FileServerController* controller = &_watch.controller();
    // The controller is chosen before the question, so a yes empties the trash that was asked
    // about even if the active slot has changed meanwhile.
    QPointer<FileServerController> target(controller);
    auto asking = _questions.ask({QString(), _texts.fsTrashEmptyConfirm(), _texts.fsTrashEmpty()});
    if (!co_await std::move(asking) || !target)
        co_return;
    auto emptying = target->emptyTrash();
    co_await std::move(emptying);
}

void TrashTileModel::publishView()
{
    const FileServerState& server = _watch.state();
    TrashTileView view;
    view.bytes = server.trashBytes;
    view.sizeText = _texts.fsTrashSize(panels::trashSizeText(server.trashBytes));
    view.retention = panels::shownRetentionDays(_watch.controller().trashRetentionDays());
    view.emptyEnabled = server.trashBytes > 0;
    publish(view);
}

} // namespace orbvane
