/*
 * Shows a folder's files one page at a time and binds the widgets to a FileViewerModel. The
 * model's changes arrive in showState, which updates the header, buttons and arrows and calls
 * showPage when another file is to be shown. Taps, keys, pinches and fit choices go the other way,
 * into the model. _pagePath and _pageIndex remember what the present page was built from, so other
 * changes do not rebuild it.
 */
#include "features/viewers/file_viewer_screen.h"

#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/storage/routing_repository.h"
#include "features/container/app_container.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/screens/screen_fixture.h"
#include "features/viewers/audio_player_sheet.h"
#include "features/viewers/viewer_fixture.h"
#include "features/viewers/viewer_image_cache.h"
#include "features/viewers/viewer_launcher.h"
#include "features/viewers/viewer_pages.h"
#include "features/viewers/zoomable_canvas.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "l10n/app_localizations.h"

namespace orbvane {

// The precache callback keeps a reference to the container's image cache, so that cache must
// outlive this screen's model.
FileViewerScreen::FileViewerScreen(const ScreenContext& context, QStringList files, int index,
                                   FileViewerModel::DeleteFn onDelete, QWidget* parent)
    : ViewerPagerScreen(context, parent),
      _model(std::make_unique<FileViewerModel>(std::move(files), index, std::move(onDelete),
                                               context.container.core().routing(), context.texts,
                                               [&images = context.container.fileManager().viewers().images()](
                                                   const QString& path) { images.precache(path); })),
      _share(new AppIconButton(AppIcons::icon(AppIcons::Name::Share), context.texts.fbShare(), this)),
      _delete(new AppIconButton(AppIcons::icon(AppIcons::Name::Delete), context.texts.fbDelete(), this))
{
    addBarAction(_share);
    addBarAction(_delete);
    connect(_share, &AppIconButton::clicked, this, [this] { this->context().shareFiles({_model->currentPath()}); });
    connect(_delete, &AppIconButton::clicked, this, [this] { _model->requestDelete(); });
    connect(_model.get(), &NotifierBase::changed, this, &FileViewerScreen::showState);
    _model->start();
    // Called directly so that the first page does not depend on start() having signalled a change.
    showState();
}

FileViewerScreen::~FileViewerScreen() = default;

void FileViewerScreen::showState()
{
    const FileViewerView& view = _model->state();
    // Comes before everything else: a closed pager leaves the stack, and its widgets are not
    // updated again.
    if (view.closed) {
        context().pages.pop();
        return;
    }
    showHeader(view.title, view.counter);
    _share->setEnabled(!view.empty());
    _delete->setEnabled(!view.empty());
    showArrows(view.left, view.right);
    const QString path = view.empty() ? QString() : view.files.at(view.index);
    // The path is compared and not the index: when "b" is removed from a, b, c and "c" takes its
    // index, the page still has to be rebuilt.
    if (path != _pagePath) {
        // The old index is kept for showPage, which passes it to replacePage together with the new
        // one. Both fields must be set before that call, as showPage reads the path from them.
        const int previous = _pageIndex;
        _pagePath = path;
        _pageIndex = view.index;
        showPage(previous);
    } else if (ZoomableCanvas* canvas = canvasOf(currentPage()); canvas && canvas->fit() != view.fit) {
        // The same file stays on its page and only the changed fit is applied. A newly built page
        // gets its fit through the hooks instead.
        canvas->setFit(view.fit);
    }
    if (view.deleteQuestion)
        askDelete(*view.deleteQuestion, [model = _model.get()](bool yes) { return model->answerDelete(yes); });
}

void FileViewerScreen::showPage(int previousIndex)
{
    if (_pagePath.isEmpty()) {
        // With no file left, the page is removed without an animation.
        replacePage(nullptr, -1, -1, 0);
        return;
    }
    const FileViewerView& view = _model->state();
    ViewerPageHooks hooks;
    hooks.fit = view.fit;
    // The lock set here is what pageLocked() reports to the base class while a pinch lasts.
    hooks.pinch = [this](bool active) { _model->setPageLock(active); };
    hooks.fitChosen = [this](PhotoFit fit) { ErrorReporter::runDetached(_model->setFit(fit)); };
    QWidget* page = makeViewerPage(context(), _pagePath, hooks, &body());
    // Null for pages without a play button, which need no connection.
    if (auto* play = qobject_cast<ViewerPlayPage*>(page)) {
        const bool video = view.page == ViewerPageKind::video;
        // Path, title and kind are copied because _pagePath and the model's view may have moved on
        // to another file before the click.
        connect(play, &ViewerPlayPage::playRequested, this, [this, video, path = _pagePath, title = view.title] {
            if (video)
                openVideoPlayer(context(), path, title);
            else
                ErrorReporter::runDetached(showAudioPlayer(context(), this, path, title));
        });
    }
    replacePage(page, previousIndex, view.index, FileViewerModel::kPageAnimationMs);
}

// Registered here: the pager is what the fixture's files are shown in.
ORBVANE_FIXTURE_SECTION("viewerFiles", FixturePhase::services, seedViewerFiles);

} // namespace orbvane
