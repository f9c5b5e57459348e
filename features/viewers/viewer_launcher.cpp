/*
 * Builds the viewer screens and pushes them on the context's page stack without making the caller
 * wait. Each opener hands a pushPage task to ErrorReporter::runDetached, so control can return
 * while the push is still going on.
 */
#include "features/viewers/viewer_launcher.h"

#include "core/diagnostics/error_reporter.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/viewers/archive_browser_screen.h"
#include "features/viewers/file_viewer_screen.h"
#include "features/viewers/video_player_screen.h"

namespace orbvane {
namespace {

// PUSHED runs after push() has returned its task but before that task is awaited, so focus and
// back handling are set up without waiting for the push to finish.
QCoro::Task<void> pushPage(PageStack& pages, QWidget* page, std::function<void()> pushed = {})
{
    auto showing = pages.push(page);
    if (pushed)
        pushed();
    co_await std::move(showing);
}

} // namespace

FileViewerScreen* openFilePager(const ScreenContext& context, QStringList files, int index,
                                FileViewerModel::DeleteFn onDelete)
{
    auto* screen = new FileViewerScreen(context, std::move(files), index, std::move(onDelete));
    ErrorReporter::runDetached(pushPage(context.pages, screen, [screen] { screen->setFocus(); }));
    return screen;
}

void openVideoPlayer(const ScreenContext& context, const QString& source, const QString& title)
{
    ErrorReporter::runDetached(pushPage(context.pages, new VideoPlayerScreen(context, source, title)));
}

void openArchiveBrowser(const ScreenContext& context, const QString& path, const QString& name)
{
    auto* screen = new ArchiveBrowserScreen(context, path, name);
    ErrorReporter::runDetached(pushPage(context.pages, screen, [screen] { screen->takeOverBack(); }));
}

} // namespace orbvane
