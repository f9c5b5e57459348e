/*
 * Shows the state of a FolderPickerModel as a page and turns clicks into calls on that model.
 * Control runs in a circle: a click on a row, the leading button or the new-folder button goes to
 * the model, its changed signal brings showState(), and that redraws the whole page from the
 * state. The model reaches back through two callbacks, one asking for a folder name and one
 * showing a message. pick() wraps the page in a coroutine that pushes it, takes over its leading
 * button and waits until the page is popped, with or without a path.
 */
#include "features/filebrowser/share_pick_folder_screen.h"

#include "core/diagnostics/error_reporter.h"
#include "features/filebrowser/name_prompt_dialog.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/folder_row_data.h"
#include "features/widgets/row_list_model.h"
#include "features/widgets/snack_bar_host.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kPadding = 16;

// A row is drawn from its name alone; its path is what a click opens.
QVariant presentFolderRow(const FolderPickerRow& row, int role)
{
    return folderRowData(row.name, role);
}

} // namespace

// The model is built before the child widgets, so the callbacks it receives use only _context and
// this widget as a dialog parent. A callback that touched a child would depend on the model
// staying quiet during its own construction.
SharePickFolderScreen::SharePickFolderScreen(const ScreenContext& context, FolderPickerModel::Settings settings,
                                             QWidget* parent)
    : QWidget(parent), _context(context), _model(
                                              std::move(settings), context.texts, [this] { return askName(); },
                                              [this](const QString& text) {
                                                  _context.snackBars.hideMessage();
                                                  _context.snackBars.showMessage(text);
                                              }),
      _bar(new AppBar(QString(), this)),
      _check(new AppIconButton(AppIcons::icon(AppIcons::Name::Check), QString(), _bar)),
      _newFolder(new AppIconButton(AppIcons::icon(AppIcons::Name::NewFolder), context.texts.fbNewFolder(), _bar)),
      _body(new QStackedWidget(this)), _empty(new QLabel(_body)),
      _list(new AppListView(context.texts.sharePickTitle(), _body)),
      _rows(new RowListModel<FolderPickerRow>([](const FolderPickerRow& row) { return row.path; }, presentFolderRow,
                                              _list)),
      _bottom(new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Save), QString(), this))
{
    setObjectName(QStringLiteral("sharePickFolder"));
    _check->setObjectName(QStringLiteral("sharePickCheck"));
    _newFolder->setObjectName(QStringLiteral("sharePickNewFolder"));
    _bottom->setObjectName(QStringLiteral("sharePickConfirm"));
    _list->setObjectName(QStringLiteral("sharePickFolders"));
    _bar->addAction(_check);
    _bar->addAction(_newFolder);

    // The order of adding sets the page numbers that showState() selects by: 0 for progress, 1 for
    // the empty text, 2 for the list. A page inserted between them would shift those numbers.
    auto* progressPage = new QWidget(_body);
    auto* progressLayout = new QVBoxLayout(progressPage);
    progressLayout->addWidget(new CircularProgress(40, 4, progressPage), 0, Qt::AlignCenter);
    _body->addWidget(progressPage);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setMargin(kPadding * 2);
    _body->addWidget(_empty);
    _list->setModel(_rows);
    _body->addWidget(_list);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_bar);
    // Only the body has a stretch factor, so it takes the spare height while the bar and the
    // bottom button keep theirs.
    column->addWidget(_body, 1);
    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(kPadding, kPadding / 2, kPadding, kPadding);
    bottom->addWidget(_bottom);
    column->addLayout(bottom);

    connect(_list, &AppListView::rowActivated, this, [this](int row) {
        // The rows are replaced on each state change, so an index outside the current ones is
        // ignored instead of being read.
        if (row >= 0 && row < _rows->rowCount())
            _model.openFolder(_rows->row(row).path);
    });
    connect(_check, &QAbstractButton::clicked, this, &SharePickFolderScreen::confirm);
    connect(_bottom, &QAbstractButton::clicked, this, &SharePickFolderScreen::confirm);
    // newFolder() gives a task and a click handler cannot await it, so it runs detached with
    // ErrorReporter.
    connect(_newFolder, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.newFolder()); });
    connect(&_model, &NotifierBase::changed, this, &SharePickFolderScreen::showState);
    // The connection above brings only later changes, so the first state is drawn by hand.
    showState();
}

QCoro::Task<std::optional<QString>> SharePickFolderScreen::pick(const ScreenContext* context,
                                                                FolderPickerModel::Settings settings)
{
    auto* page = new SharePickFolderScreen(*context, std::move(settings));
    // The task is kept and awaited further down: a QCoro task starts running when it is called, so
    // the page's leading button can be rewired between the push and the wait.
    auto pushing = context->pages.push(page);
    // The leading button walks up below the root and closes only there.
    QObject::disconnect(page->bar(), &AppBar::backRequested, &context->pages, nullptr);
    // From here a press on the leading button goes through leading(), which may move up a folder
    // and leave the page open.
    QObject::connect(page->bar(), &AppBar::backRequested, page, &SharePickFolderScreen::leading);
    page->showState();
    const std::optional<QVariant> result = co_await std::move(pushing);
    // Both a pop without a value and a pop with an empty string count as no choice, so callers
    // never receive an empty path.
    if (!result || result->toString().isEmpty())
        co_return std::nullopt;
    co_return result->toString();
}

void SharePickFolderScreen::leading()
{
    if (_model.state().atRoot) {
        // Only the top page may be popped. Without this test, a press arriving while another page
        // lies above, or after this one was popped, would close the wrong page. No value is
        // passed, so pick() answers none.
        if (_context.pages.top() == this)
            _context.pages.pop();
        return;
    }
    _model.up();
}

// Serves both the check button and the bottom button. The popped value is what pick() is waiting
// for, and the top-page test keeps a second press from popping the page beneath.
void SharePickFolderScreen::confirm()
{
    if (_context.pages.top() == this)
        _context.pages.pop(QVariant(_model.chosen()));
}

// Reached through the callback given to the model in the constructor; the dialog's answer is
// handed on unchanged.
QCoro::Task<std::optional<QString>> SharePickFolderScreen::askName()
{
    const AppLocalizations& texts = _context.texts;
    auto asking = NamePromptDialog::ask(
        this, {texts.fbNewFolder(), texts.fbNewFolderName(), QString(), texts.premiumCancel(), texts.premiumCreate()});
    co_return co_await std::move(asking);
}

// Rewrites every part that depends on the state, so it can be called at any time and as often as
// needed.
void SharePickFolderScreen::showState()
{
    const FolderPickerView& view = _model.state();
    const AppLocalizations& texts = _context.texts;
    _bar->setTitle(view.title);
    _bar->setSubtitle(view.subtitle);
    // The icon and its label follow leadingCloses, while the press is decided by atRoot in
    // leading(); the two flags have to agree for the button to do what it shows.
    _bar->setLeadingClose(view.leadingCloses, view.leadingCloses ? texts.premiumClose() : texts.cameraBack());
    // The check button is only an icon, so the confirm text reaches the user as its tooltip and
    // accessible name.
    _check->setToolTip(view.confirm);
    _check->setAccessibleName(view.confirm);
    _bottom->setText(view.confirm);
    _bottom->setAccessibleName(view.confirm);
    _empty->setText(view.emptyText);
    _rows->setRows(view.folders);
    // Loading wins over the folder count: while loading, page 0 shows even if five folders are
    // listed; afterwards no folders gives page 1 and five give page 2.
    _body->setCurrentIndex(view.loading ? 0 : view.folders.isEmpty() ? 1 : 2);
}

} // namespace orbvane
