/*
 * Shows the archive model's view as one of three stacked pages: a spinner, a message or the rows
 * of the current folder. Taps and back keys never change widgets directly; they call the model,
 * whose change signal leads to showState(), which picks the page and rebuilds the rows. Opening a
 * file is the exception: it runs as a detached coroutine and reports only a failure, in the snack
 * bar. The page leaves the stack when the model's view is marked closed.
 */
#include "features/viewers/archive_browser_screen.h"

#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/viewers/archive_browser_model.h"
#include "features/viewers/viewer_image_cache.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/directional_icon.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/scroll_page.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/tone_label.h"
#include "l10n/app_localizations.h"

#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orbvane {
namespace {

// The values are used as indexes into _pages, so their order must match the order in which the
// constructor adds the pages: 0 spinner, 1 message, 2 list.
enum ArchivePage { loadingPage, messagePage, listPage };

constexpr int kMessagePadding = 32;

// Runs on after the tap has been handled, so what is needed after the wait is held by value: the
// context as a copy and the screen as a QPointer. The model is used just to start the opening. If
// the screen has gone by the time the opening fails, no message is shown.
QCoro::Task<void> openArchiveEntry(QPointer<ArchiveBrowserScreen> screen, ScreenContext context,
                                   ArchiveBrowserModel& model, QString entry)
{
    auto opening = model.openFile(std::move(entry), context.platform);
    const bool opened = co_await std::move(opening);
    if (screen && !opened)
        context.snackBars.showMessage(context.texts.fbOpenFailed());
}

} // namespace

ArchiveBrowserScreen::ArchiveBrowserScreen(const ScreenContext& context, const QString& path, const QString& name,
                                           QWidget* parent)
    : Screen(context, parent),
      _model(std::make_unique<ArchiveBrowserModel>(path, name,
                                                   context.container.fileManager().viewers().extractFolder(),
                                                   context.container.core().executors(), context.texts)),
      _pages(new QStackedWidget(this)),
      _message(new ToneLabel(QString(), TextRole::BodyLarge, ToneLabel::Tone::Hint, this)), _list(new QWidget),
      _rows(new QVBoxLayout(_list))
{
    // The window title stays the archive's name, while the bar's title follows the folder.
    setWindowTitle(name);
    // The rows take the page's width.
    auto* page = new ScrollPage(name, {.body = ScrollPage::Body::filled, .maxWidth = QWIDGETSIZE_MAX}, this);
    _bar = page->bar();
    page->column()->addWidget(_pages, 1);

    auto* loading = new QWidget(_pages);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new CircularProgress(40, 4, loading), 0, Qt::AlignCenter);
    _pages->addWidget(loading);

    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _message->setContentsMargins(kMessagePadding, kMessagePadding, kMessagePadding, kMessagePadding);
    _pages->addWidget(_message);

    auto* scroll = new QScrollArea(_pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    // The scroll area takes ownership of _list, which was created without a parent.
    scroll->setWidget(_list);
    _pages->addWidget(scroll);

    connect(_model.get(), &NotifierBase::changed, this, &ArchiveBrowserScreen::showState);
    // Connected first and drawn once by hand, so the spinner is up before load() starts and the
    // change it publishes is not missed.
    showState();
    ErrorReporter::runDetached(_model->load());
}

ArchiveBrowserScreen::~ArchiveBrowserScreen() = default;

bool ArchiveBrowserScreen::pageWorkPending() const
{
    // load() clears this flag on an error too, so an archive that cannot be read does not leave
    // the page pending.
    return _model->state().loading;
}

// The null receiver in disconnect() matches every connection of the signal. This must therefore
// run after the page stack has made its own: a connection made later would survive and close the
// page from inside a folder.
void ArchiveBrowserScreen::takeOverBack()
{
    // Back goes up a folder first; the page stack only closes the page.
    disconnect(_bar, &AppBar::backRequested, nullptr, nullptr);
    connect(_bar, &AppBar::backRequested, this, [this] { _model->back(); });
}

// The order of the tests decides what is seen: closed, then loading, then a message, then rows. An
// error or an empty folder comes as a message, so the rows are not touched for it and are rebuilt
// when a folder with content is next shown.
void ArchiveBrowserScreen::showState()
{
    const ArchiveBrowserView& view = _model->state();
    if (view.closed) {
        // The page is leaving the stack, so nothing more is drawn on it.
        context().pages.pop();
        return;
    }
    _bar->setTitle(view.title);
    if (view.loading) {
        _pages->setCurrentIndex(loadingPage);
        return;
    }
    if (!view.message.isEmpty()) {
        _message->setText(view.message);
        _pages->setCurrentIndex(messagePage);
        return;
    }
    while (QLayoutItem* item = _rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& folder : view.folders) {
        auto* tile = new ListTile(folder, QString(), _list);
        tile->setTitleIsName(true);
        tile->setLeadingIcon(AppIcons::icon(AppIcons::Name::Folder));
        tile->setLeadingAccent(true);
        // The row leads into the folder: its chevron points the reading way.
        tile->setTrailingIcon(AppIcons::icon(directionalIcon(AppIcons::Name::ChevronRight, layoutDirection())));
        tile->setTappable(true);
        // The name is captured as a copy, because the view it comes from is replaced when the
        // model next publishes.
        connect(tile, &ListTile::clicked, this, [this, folder] { _model->enter(folder); });
        _rows->addWidget(tile);
    }
    // In a right-to-left layout the size is enclosed in U+200E marks, which keep number and unit
    // in order. An empty size gets none, so it stays empty.
    for (const ArchiveFileRow& row : view.files) {
        // "37 B" reads left to right in a right-to-left row too.
        const QString size = layoutDirection() == Qt::RightToLeft && !row.sizeText.isEmpty()
                                 ? QChar(0x200E) + row.sizeText + QChar(0x200E)
                                 : row.sizeText;
        auto* tile = new ListTile(row.name, size, _list);
        tile->setTitleIsName(true);
        tile->setLeadingIcon(AppIcons::icon(AppIcons::Name::File));
        tile->setTappable(true);
        // The row shows the last part of the name, but extraction looks for the name as stored:
        // "a.txt" is shown, "docs/a.txt" is passed on.
        connect(tile, &ListTile::clicked, this, [this, entry = row.entry] { openEntry(entry); });
        _rows->addWidget(tile);
    }
    // The stretch takes the spare height, so a few rows stay together at the top.
    _rows->addStretch(1);
    _pages->setCurrentIndex(listPage);
}

void ArchiveBrowserScreen::openEntry(const QString& entry)
{
    // Returns at once; the coroutine takes its own copy of the entry name.
    ErrorReporter::runDetached(openArchiveEntry(this, context(), *_model, entry));
}

void ArchiveBrowserScreen::keyPressEvent(QKeyEvent* event)
{
    // Left counts only with Alt held; without it the key goes on to the base class, as other keys
    // do.
    if (event->key() == Qt::Key_Backspace || (event->key() == Qt::Key_Left && event->modifiers() & Qt::AltModifier)) {
        _model->back();
        return;
    }
    Screen::keyPressEvent(event);
}

} // namespace orbvane
