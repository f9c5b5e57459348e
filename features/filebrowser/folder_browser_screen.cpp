/*
 * Builds the file manager's page and joins its widgets to a FolderBrowserModel, which holds the
 * folder, its rows, the selection and the commands. Clicks, keys, gestures and menus call the
 * model; its changed signal runs showState(), which sets the bars, panels and listing from the
 * model's view. An event filter sees the listing's mouse, wheel and key input before the list does
 * and sorts it into bands, long presses, drags, pulls and plain taps. What a tap should open comes
 * back as a FolderOpenRequest for openRequest(). Longer work runs in detached coroutines, which
 * can outlast the screen.
 */
#include "features/filebrowser/folder_browser_screen.h"

#include "core/app/account_records.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/files/folder_names.h"
#include "core/vpn/flag_notifier.h"
#include "features/account/account_menu_button.h"
#include "features/capture/capture_sheet.h"
#include "features/capture/folder_capture_actions.h"
#include "features/capture/screen_capture_pages.h"
#include "features/container/app_container.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/filebrowser/folder_browser_items.h"
#include "features/filebrowser/folder_row_delegate.h"
#include "features/filebrowser/folder_tile_delegate.h"
#include "features/filebrowser/kit_folder_browser_questions.h"
#include "features/filebrowser/name_prompt_dialog.h"
#include "features/filebrowser/pdf_thumbnailer.h"
#include "features/filebrowser/share_pick_folder_screen.h"
#include "features/filebrowser/text_file_view.h"
#include "features/fileserver/remote_folder_access_block.h"
#include "features/fileserver/share_links_panel.h"
#include "features/fileserver/share_sheet.h"
#include "features/fileserver/trash_tile.h"
#include "features/screens/page_stack.h"
#include "features/screens/platform.h"
#include "features/screens/route_page.h"
#include "features/screens/screen_context.h"
#include "features/tray/quick_button_notifier.h"
#include "features/tray/quick_button_notifiers.h"
#include "features/viewers/audio_player_sheet.h"
#include "features/viewers/viewer_launcher.h"
#include "features/widgets/alert_dialog.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/app_menu.h"
#include "features/widgets/band_overlay.h"
#include "features/widgets/browser_item_model.h"
#include "features/widgets/browser_item_rects.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/confirm_dialog.h"
#include "features/widgets/file_drag_source.h"
#include "features/widgets/file_drop_target.h"
#include "features/widgets/scrolling_header_frame.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/thumbnail_cache.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace orbvane {
namespace {

// The widest tile, in pixels without its gap. applyGrid() uses it as the upper limit of a tile's
// width, and panelsFit() as the full size a tile should be able to keep.
constexpr int kFolderGridMaxColumn = 130;
// Tiles shrink down to this width so that the listing's height holds
// kFolderGridRows rows of them.
constexpr int kFolderGridMinColumn = 88;
// Used both ways round: applyGrid() shrinks tiles until this many rows fit, and panelsFit() folds
// the panels when this many full-size rows would not.
constexpr int kFolderGridRows = 4;
// Room around the buttons of the strip under the listing.
constexpr int kFolderStripMargin = 16;
// Taken from the delegate, so that the cell widths worked out here and the tiles painted there
// agree on the gap.
constexpr int kFolderGridGap = FolderTileDelegate::kGap;
// How long the left button must rest on an entry before timerEvent() turns the press into a long
// press.
constexpr int kFolderLongPressMs = 500;
// Three notches of a wheel.
constexpr int kFolderPullToRefresh = 3 * QWheelEvent::DefaultDeltasPerStep;

QCoro::Task<void> pushFolderPage(PageStack& pages, QWidget* page)
{
    auto pushed = pages.push(page);
    co_await std::move(pushed);
}

} // namespace

// The model is handed *_kitQuestions, so the questions must be initialised before it; members are
// initialised in the order the class declares them, not the order written here. The body builds
// the widgets first, then connects the model's changed signal, and starts init() last, since
// showState() reaches into nearly all of these widgets.
FolderBrowserScreen::FolderBrowserScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _kitQuestions(std::make_unique<KitFolderBrowserQuestions>(context, *this)),
      _model(folderBrowserModelDeps(context.container), context.texts, *_kitQuestions),
      _thumbnails(std::make_unique<ThumbnailCache>(context.container.core().executors())),
      _pdfThumbnails(new PdfThumbnailer(context.container.core().executors(), this))
{
    Q_UNUSED(match);
    setObjectName(QStringLiteral("folderBrowser"));
    const AppLocalizations& texts = context.texts;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _bar = new AppBar(QString(), this);
    _selectionBar = new AppBar(QString(), this);
    column->addWidget(_bar);
    column->addWidget(_selectionBar);
    buildBars();

    _sections = new QWidget(this);
    _sections->setObjectName(QStringLiteral("folderSections"));
    auto* sections = new QVBoxLayout(_sections);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(4);
    _remoteAccess = new RemoteFolderAccessBlock(context, _sections);
    sections->addWidget(_remoteAccess);
    _shareLinks = new ShareLinksPanel(context, _sections);
    sections->addWidget(_shareLinks);
    _trash = new TrashTile(context, _sections);
    _trash->setContentsMargins(16, 0, 16, 0);
    sections->addWidget(_trash);

    _body = new QStackedWidget(this);
    _drop = new FileDropTarget(_body, this);
    _drop->setObjectName(QStringLiteral("folderDropTarget"));
    // A drop can arrive when the model is gone, hence the QPointer instead of a plain reference.
    // It is tested before the task starts and not read again after the co_await.
    _drop->setOnDrop([model = QPointer<FolderBrowserModel>(&_model)](QStringList paths) -> QCoro::Task<void> {
        if (!model)
            co_return;
        auto storing = model->onDropFiles(std::move(paths));
        co_await std::move(storing);
    });
    auto* progressPage = new QWidget(_body);
    auto* progressLayout = new QVBoxLayout(progressPage);
    _progress = new CircularProgress(40, 4, progressPage);
    progressLayout->addWidget(_progress, 0, Qt::AlignCenter);
    // Must stay the first page added: showState() selects it by index 0 while the folder loads,
    // whereas the hint and the list are selected by pointer.
    _body->addWidget(progressPage);
    _hint = new QLabel(_body);
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setWordWrap(true);
    _hint->setMargin(32);
    _body->addWidget(_hint);

    _list = new AppListView(texts.helpFolderTitle(), _body);
    _list->setObjectName(QStringLiteral("folderEntries"));
    // The list's own selection is off because the selected rows belong to the model. showState()
    // hands them to _items, and tap(), the band and the long press change them.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setThumbnailCache(_thumbnails.get());
    _tiles = new FolderTileDelegate(_list);
    _tiles->setThumbnailCache(_thumbnails.get());
    _list->setDelegates(new FolderRowDelegate(_list), _tiles);
    // Both filters are needed: a scroll area gets mouse and wheel events on its viewport, but key
    // presses on the widget that has the focus, the list itself. eventFilter() tells the two apart
    // by the watched object.
    _list->viewport()->installEventFilter(this);
    _list->installEventFilter(this);
    _body->addWidget(_list);
    // No layout places this overlay. resizeEvent() has to fit it to the viewport again after each
    // change of size, or the band would be cut off at the old bounds.
    _band = new BandOverlay(_list->viewport());
    // The panels scroll with the listing, as one page.
    _page = new ScrollingHeaderFrame(_sections, _drop, _list, this);
    column->addWidget(_page, 1);
    // The strip under the listing: the panels' switch and the add button,
    // which then covers no tile.
    _strip = new QWidget(this);
    _strip->setObjectName(QStringLiteral("folderStrip"));
    auto* strip = new QHBoxLayout(_strip);
    strip->setContentsMargins(kFolderStripMargin, kFolderStripMargin, kFolderStripMargin, kFolderStripMargin);
    column->addWidget(_strip);

    _items = new BrowserItemModel(this);
    _items->setPictureSource([this](const QString& pdf) { return _pdfThumbnails->thumbnailFor(pdf); });
    _list->setModel(_items, _items->selection());
    // An activation that comes while a long press is running is not a tap and is dropped.
    // Otherwise the model decides what the tap means, with Control passed along, and openRequest()
    // does nothing for the kinds dir, system and none.
    connect(_list, &AppListView::rowActivated, this, [this](int row) {
        if (!_longPressing)
            openRequest(_model.tap(row, QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)));
    });
    connect(_list, &AppListView::contextMenuRequested, this,
            [this](int row, const QPoint& globalPos) { showEntryMenu(row, globalPos); });
    // Thumbnails of PDF files arrive after the items were first drawn; the signal's key tells the
    // item model which entry to draw again.
    connect(_pdfThumbnails, &PdfThumbnailer::ready, _items, &BrowserItemModel::refreshKey);
    connect(&_model, &FolderBrowserModel::thumbnailsReset, _pdfThumbnails, &PdfThumbnailer::reset);

    _panelsSwitch = new AppButton(AppButton::Kind::Text, AppIcons::icon(AppIcons::Name::ExpandMore),
                                  texts.fsAccessSection(), _strip);
    _panelsSwitch->setObjectName(QStringLiteral("folderPanelsSwitch"));
    _panelsSwitch->setAccessibleName(texts.fsAccessSection());
    _panelsSwitch->setCheckable(true);
    // The first click fills _panelsChosen, and from then on the user's choice overrules
    // panelsFit(). The header is scrolled into view only on opening, since panels shown above a
    // scrolled listing could stay out of sight.
    connect(_panelsSwitch, &QAbstractButton::clicked, this, [this](bool checked) {
        _panelsChosen = checked;
        showPanels();
        if (checked)
            _page->revealHeader();
    });
    strip->addWidget(_panelsSwitch, 0, Qt::AlignVCenter);
    strip->addStretch(1);
    _add = new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Add), QString(), _strip);
    _add->setObjectName(QStringLiteral("folderAdd"));
    _add->setToolTip(texts.fbAddFiles());
    _add->setAccessibleName(texts.fbAddFiles());
    connect(_add, &QAbstractButton::clicked, this, &FolderBrowserScreen::showCaptureMenu);
    strip->addWidget(_add);
    _capturePages = std::make_unique<ScreenCapturePages>(context, this);
    // The capture actions get callbacks instead of values, so the folder, for one, is read when an
    // action asks for it and not fixed when the screen is built. The callbacks hold a plain this,
    // which works because the screen owns the object that keeps them.
    _capture = std::make_unique<FolderCaptureActions>(
        context.platform, *_capturePages, context.container.core().executors(), context.container.core().clock(),
        context.texts,
        FolderCaptureActions::Folder{.currentDir = [this] { return _model.state().currentPath; },
                                     .reload = [this](bool syncForce) { return _model.reload(false, syncForce); },
                                     .snack = [this](const QString& text) { _model.questions().snack(text); },
                                     .shown = [this] { return isVisible(); }});

    // Connected before init() starts, so no change made while it runs is missed. The direct
    // showState() call gives the widgets a proper first state without waiting for a signal.
    connect(&_model, &NotifierBase::changed, this, &FolderBrowserScreen::showState);
    showState();
    ErrorReporter::runDetached(_model.init());
}

FolderBrowserScreen::~FolderBrowserScreen()
{
    // Once this destructor has run, a virtual call no longer reaches hideEvent() of this class, so
    // the model is told here that the screen is no longer shown.
    _model.setShown(false);
}

Screen* FolderBrowserScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new FolderBrowserScreen(context, match);
}

// Fills both bars and connects their buttons. The constructor calls it after making the bars and
// before the first showState(), which uses _viewSwitch, _rootActions, _restore, _deleteForever and
// _actions without testing them for null.
void FolderBrowserScreen::buildBars()
{
    const AppLocalizations& texts = context().texts;
    connect(_bar, &AppBar::backRequested, &_model, &FolderBrowserModel::goUp);
    _viewSwitch = new AppIconButton(AppIcons::icon(AppIcons::Name::ListView), texts.fbViewList(), _bar);
    _viewSwitch->setObjectName(QStringLiteral("folderViewSwitch"));
    connect(_viewSwitch, &QAbstractButton::clicked, &_model, &FolderBrowserModel::toggleView);
    _bar->addAction(_viewSwitch);
    auto* newFolder = new AppIconButton(AppIcons::icon(AppIcons::Name::NewFolder), texts.fbNewFolder(), _bar);
    connect(newFolder, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model.newFolder()); });
    auto* desktop =
        new AppIconButton(AppIcons::icon(AppIcons::Name::OpenExternal), texts.fbCreateDesktopShortcut(), _bar);
    connect(desktop, &QAbstractButton::clicked, &_model, &FolderBrowserModel::createDesktopShortcut);
    // "Open folder" in words in a wide bar, its icon alone in a narrow one,
    // where the title keeps some room.
    auto* openFolder =
        new AppButton(AppButton::Kind::Text, AppIcons::icon(AppIcons::Name::FolderOpen), texts.fbOpenFolder(), _bar);
    openFolder->setAccessibleName(texts.fbOpenFolder());
    openFolder->setToolTip(texts.fbOpenFolder());
    auto* openFolderIcon = new AppIconButton(AppIcons::icon(AppIcons::Name::FolderOpen), texts.fbOpenFolder(), _bar);
    connect(openFolder, &QAbstractButton::clicked, &_model, &FolderBrowserModel::openCurrentDirInOs);
    connect(openFolderIcon, &QAbstractButton::clicked, &_model, &FolderBrowserModel::openCurrentDirInOs);
    auto* shareLink = new AppIconButton(AppIcons::icon(AppIcons::Name::Link), texts.fsLinkShareFolder(), _bar);
    connect(shareLink, &QAbstractButton::clicked, this,
            [this] { _model.questions().openShareSheet(_model.state().currentPath); });
    // Actions that need a folder to work on; showState() disables them together while the view has
    // no root. A new button of that sort belongs in this list too.
    _rootActions = {newFolder, desktop, openFolder, openFolderIcon, shareLink};
    _bar->addAction(newFolder);
    _bar->addAction(desktop);
    _bar->addAction(openFolder, AppBar::Room::wide);
    _bar->addAction(openFolderIcon, AppBar::Room::narrow);
    _bar->addAction(shareLink);
    // The switch of the remote-access floating button, in the primary
    // colour while it is on. In a narrow bar the title keeps its room: the
    // switch stays on the home screen's bar and in the quick settings.
    QuickButtonNotifier& floating =
        context().container.quickButtons().quickButton(QuickButtonNotifier::Kind::remoteFloating);
    _floatingSwitch =
        new AppIconButton(AppIcons::icon(AppIcons::Name::BubbleChart), texts.fsFloatingButtonTooltip(), _bar);
    _floatingSwitch->setObjectName(QStringLiteral("folderFloatingSwitch"));
    _floatingSwitch->setCheckable(true);
    _floatingSwitch->setPrimaryWhenChecked(true);
    _floatingSwitch->setChecked(floating.state());
    // A click has already flipped a checkable button by the time this runs. The check is put back
    // to the notifier's state first, so the button shows the real value until toggle() takes
    // effect and the changed signal below updates it. If the toggle changes nothing, the button is
    // still right.
    connect(_floatingSwitch, &QAbstractButton::clicked, this, [this, &floating] {
        _floatingSwitch->setChecked(floating.state());
        ErrorReporter::runDetached(floating.toggle());
    });
    connect(&floating, &NotifierBase::changed, _floatingSwitch,
            [this, &floating] { _floatingSwitch->setChecked(floating.state()); });
    _bar->addAction(_floatingSwitch, AppBar::Room::wide);
    _bar->addAction(new AccountMenuButton(context(), _bar));

    _selectionBar->showBackButton(texts.premiumCancel());
    // The bar's back button serves as the cancel cross of selection mode. It is found by its
    // object name, so a rename in AppBar would leave the back icon here without an error.
    if (auto* close = _selectionBar->findChild<AppIconButton*>(QStringLiteral("appBarBack")))
        close->setIcon(AppIcons::icon(AppIcons::Name::Close));
    connect(_selectionBar, &AppBar::backRequested, &_model, &FolderBrowserModel::clearSelection);
    _restore = new AppIconButton(AppIcons::icon(AppIcons::Name::Restart), texts.fbRestore(), _selectionBar);
    connect(_restore, &QAbstractButton::clicked, this,
            [this] { ErrorReporter::runDetached(_model.restoreSelected()); });
    _deleteForever = new AppIconButton(AppIcons::icon(AppIcons::Name::Delete), texts.fbDeleteForever(), _selectionBar);
    connect(_deleteForever, &QAbstractButton::clicked, this,
            [this] { ErrorReporter::runDetached(_model.deleteForeverSelected()); });
    _actions = new AppButton(AppButton::Kind::Text, AppIcons::icon(AppIcons::Name::MoreVert), texts.serversActions(),
                             _selectionBar);
    _actions->setToolTip(texts.serversActions());
    _actions->setAccessibleName(texts.serversActions());
    connect(_actions, &QAbstractButton::clicked, this,
            [this] { showSelectionMenu(_actions->mapToGlobal(QPoint(0, _actions->height()))); });
    _selectionBar->addAction(_restore);
    _selectionBar->addAction(_deleteForever);
    _selectionBar->addAction(_actions);
}

// Sets the widgets from the model's current view, whatever changed. It must stay safe to run again
// with the same state; steps that would disturb the user, such as scrolling to the header or
// switching the presentation, are therefore guarded by a comparison.
void FolderBrowserScreen::showState()
{
    const FolderBrowserView& view = _model.state();
    const AppLocalizations& texts = context().texts;
    _bar->setVisible(!view.selectionMode);
    _selectionBar->setVisible(view.selectionMode);
    _bar->setTitle(view.title);
    // The button is asked for only below the root, then shown or hidden by a lookup of its own. At
    // the root the lookup may find nothing, if no subfolder was visited yet, or a button left from
    // one, which has to be hidden.
    if (!view.atRoot)
        _bar->showBackButton(texts.cameraBack());
    if (QWidget* back = _bar->findChild<QWidget*>(QStringLiteral("appBarBack")))
        back->setVisible(!view.atRoot);
    _viewSwitch->setIcon(AppIcons::icon(view.grid ? AppIcons::Name::ListView : AppIcons::Name::GridView));
    _viewSwitch->setToolTip(view.grid ? texts.fbViewList() : texts.fbViewGrid());
    _viewSwitch->setAccessibleName(_viewSwitch->toolTip());
    for (QWidget* action : std::as_const(_rootActions))
        action->setEnabled(view.hasRoot());
    _selectionBar->setTitle(QString::number(view.selected.size()));
    _restore->setVisible(view.inTrash);
    _deleteForever->setVisible(view.inTrash);
    _actions->setVisible(!view.inTrash);
    _add->setVisible(view.hasRoot());
    _sections->setAccessibleDescription(view.sections.join(QLatin1Char(',')));
    // The header comes back into view only when the folder changes. Without the comparison,
    // ticking an entry or reloading the same folder would throw the listing back to its top.
    if (view.currentPath != _shownPath) {
        _shownPath = view.currentPath;
        _page->revealHeader();
    }
    _remoteAccess->setVisible(view.sections.contains(QStringLiteral("remote-access")));
    _shareLinks->setVisible(view.sections.contains(QStringLiteral("share-links")));
    _trash->setVisible(view.sections.contains(QStringLiteral("trash")));

    // Loading wins over the other two pages, so an empty row list is not announced as an empty
    // folder before the read is over. The hint page serves two cases, no root at all and a root
    // with nothing to show, told apart by its text.
    if (view.loading) {
        _body->setCurrentIndex(0);
    } else if (!view.hasRoot() || view.rows.isEmpty()) {
        _hint->setText(view.hasRoot() ? texts.fbEmpty() : texts.fbNoFolder());
        _body->setCurrentWidget(_hint);
    } else {
        _body->setCurrentWidget(_list);
    }
    const bool grid = view.grid;
    // Switched only when it differs from what the list shows, as this changes margin and grid size
    // too. A change of window size comes to applyGrid() through resizeEvent() instead.
    if ((_list->presentation() == AppListView::Presentation::Grid) != grid) {
        _list->setPresentation(grid ? AppListView::Presentation::Grid : AppListView::Presentation::List);
        // The grid keeps a margin of one gap around its tiles: half of it
        // here, half in every cell.
        const int margin = grid ? kFolderGridGap / 2 : 0;
        _list->setMargin(margin);
        applyGrid();
    }
    _items->setMarksReplaceIcons(!grid);
    _items->setItems(folderBrowserItems(view, layoutDirection()));
    _items->setSelection(view.selectionMode, view.selected);
    _band->setBand(view.band);
    _list->viewport()->update();
    // Queued because the panels' visibility was only just changed and the layouts settle later in
    // the event loop; sizes read now could be the old ones. The null event marks a call that is
    // not a real resize, so the base class is skipped. Qt drops the queued call if the screen is
    // destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { resizeEvent(nullptr); }, Qt::QueuedConnection);
}

// Works out the tile width in two steps: the largest tile that lets kFolderGridRows rows fit the
// height, then the width that makes whole columns fill the viewport. It does nothing in the list
// presentation, so callers need not test for it.
void FolderBrowserScreen::applyGrid()
{
    if (_list->presentation() != AppListView::Presentation::Grid)
        return;
    // Columns of at most the tile width plus its gap, filling the viewport
    // exactly, so no column is pushed to the next row.
    // The list lays its grid out in the viewport's widest width less the
    // style's scroll-bar extent, whether the bar shows or not (it may be
    // wider than the themed bar): the columns fill that width.
    const QScrollBar* bar = _list->verticalScrollBar();
    const int barRoom = _list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
    // The tiles' height: kFolderGridRows rows in the listing's height once
    // the panels over it are scrolled away.
    const int listing = _page->height() - kFolderGridGap;
    // For example, with a listing 600 high, a gap of 8 and an aspect of 0.8, each row gets 600 / 4
    // - 8 = 142 and the tile may be 113 wide. At a height of 400 the sum gives 73, which the clamp
    // below raises to 88, so fewer rows fit; at 1000 it gives 193, cut to 130. A height of zero,
    // before the first layout, also ends at 88.
    const int rowsWidth = int((listing / kFolderGridRows - kFolderGridGap) * FolderTileDelegate::kAspect);
    const int largest = std::clamp(rowsWidth, kFolderGridMinColumn, kFolderGridMaxColumn);
    const int width = qMax(largest, _list->maximumViewportSize().width() - barRoom - 1);
    const int step = largest + kFolderGridGap;
    // Rounds the number of columns up, so a cell is never wider than a step and a tile never wider
    // than largest. For example, with largest 130, a gap of 10 and a width of 900, the step is
    // 140, columns are (900 + 139) / 140 = 7, a cell is 900 / 7 = 128 and the tile 118. Rounding
    // down would give 6 cells of 150 and tiles of 140, over the limit.
    const int columns = qMax(1, (width + step - 1) / step);
    const int cell = width / columns;
    _tiles->setTileWidth(qMax(1, cell - kFolderGridGap));
    _list->refreshGridSize();
}

// Also called with a null event from showState(), after a change of state. The panels come first,
// as showing or folding them can change the room left for the grid and the band overlay.
void FolderBrowserScreen::resizeEvent(QResizeEvent* event)
{
    if (event)
        Screen::resizeEvent(event);
    showPanels();
    applyGrid();
    _band->setGeometry(_list->viewport()->rect());
}

void FolderBrowserScreen::showPanels()
{
    const bool any = !_model.state().sections.isEmpty();
    // A choice made by the user is kept while a folder has no sections, and applies again in the
    // next folder that has some. Only the switch's clicked signal records a choice; setChecked()
    // below does not emit it, so this method cannot overwrite the choice with its own guess.
    const bool shown = any && _panelsChosen.value_or(panelsFit());
    // Shows or folds the panels over the listing (remote access and links,
    // or the trash's own row).
    _panelsSwitch->setVisible(any);
    _panelsSwitch->setChecked(shown);
    _panelsSwitch->setIcon(AppIcons::icon(shown ? AppIcons::Name::ExpandLess : AppIcons::Name::ExpandMore));
    _strip->setVisible(any || _model.state().hasRoot());
    _sections->setVisible(shown);
}

// Measures the whole page and the panels' size hint, not the listing's present height. The answer
// therefore does not depend on whether the panels are shown now, which would make them flip open
// and shut. For example, with an aspect of 0.8 and a gap of 8, a row is 162 + 8 = 170 and four
// need 680: a page of 900 keeps panels of 200 open (700 left) but folds panels of 250 (650 left).
bool FolderBrowserScreen::panelsFit() const
{
    // Until the user chooses, the panels show when the listing keeps room
    // for its rows of full-size tiles under them.
    const int row = int(kFolderGridMaxColumn / FolderTileDelegate::kAspect) + kFolderGridGap;
    return _page->height() - _sections->sizeHint().height() >= kFolderGridRows * row;
}

void FolderBrowserScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    _model.setShown(true);
    // Key presses reach handleKey() only through the filter on the list, so the list needs the
    // focus for the shortcuts to work as soon as the screen appears.
    _list->setFocus();
}

void FolderBrowserScreen::hideEvent(QHideEvent* event)
{
    Screen::hideEvent(event);
    _model.setShown(false);
}

// The areas that count as entries, by row and in global coordinates, for the hit tests of presses,
// bands and long presses. Rows scrolled out of the viewport are left out, and the map is empty
// while the progress or hint page is up.
QMap<int, QRect> FolderBrowserScreen::tileRects() const
{
    QMap<int, QRect> rects;
    if (_body->currentWidget() != _list || !_list->isVisible())
        return rects;
    const QRect visible = _list->viewport()->rect();
    for (int row = 0; row < _items->rowCount(); ++row) {
        const QRect rect = _list->visualRect(_items->index(row));
        if (!rect.isValid() || !rect.intersects(visible))
            continue;
        QRect tile = rect;
        // In the grid only the tile itself counts, not its whole cell. The gaps between tiles are
        // thus empty area, where a band can start or the folder's own menu opens, while a list row
        // counts in full.
        if (_list->presentation() == AppListView::Presentation::Grid)
            tile = _tiles->geometryOf(rect, layoutDirection(), ThemeScope::of(_list)).tile;
        rects.insert(row, QRect(_list->viewport()->mapToGlobal(tile.topLeft()), tile.size()));
    }
    return rects;
}

bool FolderBrowserScreen::picturesPending() const
{
    return _thumbnails->isLoadingAny() || _pdfThumbnails->isRendering();
}

std::optional<int> FolderBrowserScreen::entryAt(const QPoint& global) const
{
    return BrowserItemRects(tileRects()).rowAt(global);
}

// Takes a viewport position and answers -1 for empty area, the form handlePointer() compares with;
// entryAt() does the same for global positions, with none for no entry.
int FolderBrowserScreen::indexAt(const QPoint& viewportPos) const
{
    return entryAt(_list->viewport()->mapToGlobal(viewportPos)).value_or(-1);
}

// --- pointer and keys ------------------------------------------------------------------------

bool FolderBrowserScreen::eventFilter(QObject* watched, QEvent* event)
{
    // A true result keeps the event from the list. handleKey() and handlePointer() return false
    // for what they leave to the list's own handling, such as arrow keys and the press that begins
    // a tap.
    if (watched == _list && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event));
    if (watched == _list->viewport())
        return handlePointer(event);
    return Screen::eventFilter(watched, event);
}

bool FolderBrowserScreen::handleKey(QKeyEvent* event)
{
    // Meta counts the same as Control here. The model receives one flag and cannot tell which of
    // the two was held.
    const bool control =
        event->modifiers().testFlag(Qt::ControlModifier) || event->modifiers().testFlag(Qt::MetaModifier);
    FolderBrowserModel::Key key = FolderBrowserModel::Key::other;
    switch (event->key()) {
    case Qt::Key_Delete:
        key = FolderBrowserModel::Key::Delete;
        break;
    case Qt::Key_F8:
        key = FolderBrowserModel::Key::F8;
        break;
    case Qt::Key_Backspace:
        key = FolderBrowserModel::Key::Backspace;
        break;
    case Qt::Key_V:
        key = FolderBrowserModel::Key::V;
        break;
    case Qt::Key_C:
        key = FolderBrowserModel::Key::C;
        break;
    // Other keys go straight back to the list, so the model is asked only about the five above and
    // Key::other is never sent to it.
    default:
        return false;
    }
    return _model.key(key, control);
}

// Follows a press through to its release by three flags: _pressing while the button is down on an
// unsettled press, _banding after a press on empty area, _longPressing once the timer has fired.
// Moves and releases test the band first, then the long press, and only then treat the press as a
// possible tap or drag.
bool FolderBrowserScreen::handlePointer(QEvent* event)
{
    const auto type = event->type();
    if (type == QEvent::Wheel)
        return pullWheel(static_cast<QWheelEvent*>(event));
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    const int index = indexAt(mouse->position().toPoint());
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
        if (index >= 0)
            showEntryMenu(index, global);
        else
            showEmptyMenu(global);
        return true;
    }
    // A press on empty area starts a band at once and is kept from the list. A press on an entry
    // is only noted and passed on, since it may still become a tap, which the list reports by
    // rowActivated, a long press or a drag.
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        _pressGlobal = global;
        _pressing = true;
        _pressIndex = index;
        if (index < 0) {
            _banding = true;
            _model.bandStart(global, std::nullopt);
            return true;
        }
        _longPressTimer.start(kFolderLongPressMs, this);
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (_banding) {
            // The selection of a band is worked out anew on each move from the rectangle between
            // press and pointer, so rows leave it again when the pointer goes back. Only rows on
            // screen are in tileRects().
            _model.bandUpdate(global, BrowserItemRects(tileRects()).rowsUnder(spannedRect(_pressGlobal, global)));
            return true;
        }
        if (_longPressing) {
            _model.longPressMove(global, entryAt(global));
            return true;
        }
        // Small trembling must not end a long press, so the pointer has to leave the platform's
        // drag distance first. With a distance of 10, a move of 6 across and 5 down counts as 11
        // and stops the timer, while 5 and 5 does not.
        if (_pressing && (global - _pressGlobal).manhattanLength() > QApplication::startDragDistance()) {
            _longPressTimer.stop();
            // Outside selection mode a tile pulled away is dragged out of
            // the app as its file or folder.
            if (_pressIndex >= 0 && !_model.state().selectionMode) {
                // Cleared before the drag starts: the drag runs its own event loop and may take
                // the button's release with it, which would leave a press that never ends.
                _pressing = false;
                dragEntryOut(_pressIndex);
                return true;
            }
        }
        return false;
    }
    // The flags are cleared before the model is told, and the timer is stopped so that a short tap
    // cannot turn into a long press after the release.
    _pressing = false;
    _longPressTimer.stop();
    if (_banding) {
        _banding = false;
        _model.bandEnd();
        return true;
    }
    if (_longPressing) {
        _longPressing = false;
        // The model decides whether the long press ends in a menu, and where: a position opens the
        // selection menu there, none just ends the gesture.
        if (const auto menuAt = _model.longPressEnd())
            showSelectionMenu(*menuAt);
        return true;
    }
    // In selection mode these small areas have no meaning of their own, and a press on them goes
    // on to the list like one anywhere else on the entry.
    if (index >= 0 && !_model.state().selectionMode) {
        // The entry menu and a shared folder's link, drawn on the row or
        // tile, answer a press there instead of opening the entry.
        const QRect cell = _list->visualRect(_items->index(index));
        const QPoint at = mouse->position().toPoint();
        QRect menu;
        QRect link;
        if (_list->presentation() == AppListView::Presentation::Grid) {
            const auto tile = _tiles->geometryOf(cell, layoutDirection(), ThemeScope::of(_list));
            menu = tile.corner;
            link = tile.badge;
        } else {
            menu = FolderRowDelegate::menuArea(cell, layoutDirection());
            link = FolderRowDelegate::linkArea(cell, layoutDirection());
        }
        // The menu area is tested before the link, so it wins where the two overlap. The link area
        // counts only for a shared entry; on others the release falls through as a normal tap.
        if (menu.contains(at)) {
            showEntryMenu(index, global);
            return true;
        }
        if (_items->item(index).shared && link.contains(at)) {
            _model.questions().openShareSheet(_items->item(index).key);
            return true;
        }
    }
    return false;
}

// Adds up upward turns in _pulled until they reach kFolderPullToRefresh. With turns of 120, the
// first two bring it to 240 and pass on to the list; the third makes 360, starts the reload and is
// consumed. Finer wheels or touchpads get there by more, smaller turns. Clearing the sum on reload
// makes the next one need a full pull again.
bool FolderBrowserScreen::pullWheel(QWheelEvent* event)
{
    // Pulling the list down past its top (the wheel turned on towards the
    // top while it is there, also when the list is short) reads the folder
    // again; any other turn starts the pull over.
    const QScrollBar* bar = _list->verticalScrollBar();
    if (event->angleDelta().y() <= 0 || bar->value() > bar->minimum()) {
        _pulled = 0;
        return false;
    }
    _pulled += event->angleDelta().y();
    if (_pulled < kFolderPullToRefresh)
        return false;
    _pulled = 0;
    ErrorReporter::runDetached(_model.reload());
    return true;
}

void FolderBrowserScreen::timerEvent(QTimerEvent* event)
{
    // Timers of the base classes arrive here too and must be handed on.
    if (event->timerId() != _longPressTimer.timerId())
        return Screen::timerEvent(event);
    // A QBasicTimer goes on firing until stopped, so this makes the long press happen once per
    // press.
    _longPressTimer.stop();
    if (!_pressing)
        return;
    _longPressing = true;
    // The entry is looked up again from the press position, not taken from _pressIndex, because
    // the listing may have changed or scrolled while the timer ran.
    _model.longPressStart(_pressGlobal, entryAt(_pressGlobal));
}

// --- menus -------------------------------------------------------------------------------------

namespace {

// Runs the chosen command of ITEMS at GLOBAL_POS while OWNER lives.
void popupFolderCommands(QWidget* owner, const QList<FolderMenuItem>& items, const QPoint& globalPos,
                         std::function<void(FolderCommand)> run)
{
    auto* menu = new AppMenu(owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const FolderMenuItem& item : items) {
        QAction* action = menu->addAction(item.label);
        // Each connection holds its own copies of the command and of run, so it does not depend on
        // the caller's list still existing when an action is chosen. With the owner as context, a
        // choice made after the owner is gone runs nothing.
        const FolderCommand command = item.command;
        QObject::connect(action, &QAction::triggered, owner, [run, command] { run(command); });
    }
    menu->popupAt(globalPos);
}

} // namespace

// Remembers the entry by path, not by index, because the listing can be read again while the menu
// is open. For example, if the menu was opened on row 2 and a new file sorts in above it, the
// command runs on row 3; if the entry has vanished, nothing runs.
void FolderBrowserScreen::showEntryMenu(int index, const QPoint& globalPos)
{
    const QList<FolderMenuItem> items = _model.entryMenuItems(index);
    if (items.isEmpty())
        return;
    const QString path = _model.entries().at(index).path;
    popupFolderCommands(this, items, globalPos, [this, path](FolderCommand command) {
        for (int i = 0; i < _model.entries().size(); ++i) {
            if (_model.entries().at(i).path == path) {
                ErrorReporter::runDetached(_model.runEntryCommand(i, command));
                return;
            }
        }
    });
}

void FolderBrowserScreen::showSelectionMenu(const QPoint& globalPos)
{
    // No value means the model offers no menu at present, and nothing pops up. open() asks the
    // same question first, to report whether the menu could be shown.
    const auto items = _model.selectionMenuItems();
    if (!items)
        return;
    popupFolderCommands(this, *items, globalPos, [this](FolderCommand command) {
        ErrorReporter::runDetached(_model.runSelectionAction(command));
    });
}

void FolderBrowserScreen::showEmptyMenu(const QPoint& globalPos)
{
    const auto items = _model.emptyAreaMenuItems();
    if (!items)
        return;
    popupFolderCommands(this, *items, globalPos, [this](FolderCommand command) {
        ErrorReporter::runDetached(_model.runEmptyAreaCommand(command));
    });
}

void FolderBrowserScreen::showCaptureMenu()
{
    ErrorReporter::runDetached(runCaptureSheet());
}

// Shows the sheet, waits for a choice and runs it. The screen can be destroyed while the sheet is
// open, so self has to be tested before any member is used after the first co_await; nothing after
// the later awaits touches the screen.
QCoro::Task<void> FolderBrowserScreen::runCaptureSheet()
{
    QPointer<FolderBrowserScreen> self(this);
    QCoro::Task<std::optional<QString>> choosing = CaptureSheet::choose(this, context().texts);
    const std::optional<QString> chosen = co_await choosing;
    if (!self || !chosen)
        co_return;
    if (*chosen == QLatin1String("paste")) {
        auto pasting = _model.pasteHere();
        co_await std::move(pasting);
        co_return;
    }
    // The conditional operator evaluates only the branch that matches, so a single action is
    // started. The last branch has no test of its own: an id that none of the others match records
    // a voice note.
    QCoro::Task<void> running = *chosen == QLatin1String("newfolder")  ? _model.newFolder()
                                : *chosen == QLatin1String("file")     ? _capture->addFiles()
                                : *chosen == QLatin1String("photo")    ? _capture->takePhotos()
                                : *chosen == QLatin1String("urllink")  ? _capture->createUrlLink()
                                : *chosen == QLatin1String("textnote") ? _capture->createTextNote()
                                                                       : _capture->recordVoice();
    co_await running;
}

QStringList FolderBrowserScreen::openNames() const
{
    // "view:NAME": the viewer of the entry NAME of the folder shown;
    // "share:SUB": the share sheet of the folder SUB; "picker:SUB": the
    // folder picker at SUB of the root (setPickerPreview sets its count and
    // label); "drag-over": the list lit as under a drag of files; "panels":
    // the panels over the listing shown whatever the window's size.
    return {QStringLiteral("entry-menu"), QStringLiteral("selection-menu"), QStringLiteral("empty-menu"),
            QStringLiteral("view:NAME"),  QStringLiteral("capture-sheet"),  QStringLiteral("text-note"),
            QStringLiteral("voice"),      QStringLiteral("camera"),         QStringLiteral("web-link"),
            QStringLiteral("share:SUB"),  QStringLiteral("picker:SUB"),     QStringLiteral("drag-over"),
            QStringLiteral("panels")};
}

// Brings up one of the states listed by openNames(), and returns false when the name is unknown or
// the present state does not allow it, such as "entry-menu" in an empty folder or "view:" with a
// name not listed. Menus open at the screen's centre, as there is no pointer position to use.
bool FolderBrowserScreen::open(const QString& name)
{
    if (name.startsWith(QLatin1String("picker:"))) {
        openPickerPreview(name.mid(7));
        return true;
    }
    if (name == QLatin1String("drag-over")) {
        _drop->setHighlighted(true);
        return true;
    }
    if (name == QLatin1String("panels")) {
        // Set as if the user had chosen it, so a later resize does not fold the panels again.
        _panelsChosen = true;
        showPanels();
        return true;
    }
    if (name.startsWith(QLatin1String("share:"))) {
        const QString root = _model.state().rootPath;
        const QString sub = name.mid(6);
        // With a root of /data, "share:Photos" opens the sheet for /data/Photos and "share:" alone
        // the one for /data, without a trailing slash.
        _model.questions().openShareSheet(sub.isEmpty() ? root : root + QLatin1Char('/') + sub);
        return true;
    }
    const QPoint centre = mapToGlobal(rect().center());
    if (name == QLatin1String("entry-menu") && !_model.entries().isEmpty()) {
        showEntryMenu(0, centre);
        return true;
    }
    if (name == QLatin1String("selection-menu") && _model.selectionMenuItems()) {
        showSelectionMenu(centre);
        return true;
    }
    if (name == QLatin1String("capture-sheet")) {
        showCaptureMenu();
        return true;
    }
    if (name == QLatin1String("text-note")) {
        _capturePages->showTextNote();
        return true;
    }
    if (name == QLatin1String("voice")) {
        _capturePages->showVoice();
        return true;
    }
    if (name == QLatin1String("camera")) {
        _capturePages->showCamera();
        return true;
    }
    if (name == QLatin1String("web-link")) {
        _capturePages->showWebLink();
        return true;
    }
    if (name == QLatin1String("empty-menu") && _model.emptyAreaMenuItems()) {
        showEmptyMenu(centre);
        return true;
    }
    // "view:NAME": the viewer of that entry of the folder shown.
    if (name.startsWith(QLatin1String("view:"))) {
        const QString wanted = name.mid(5);
        const QList<FolderEntry>& entries = _model.entries();
        for (int i = 0; i < entries.size(); ++i) {
            // Matches the full name exactly and takes the first hit; the entry then opens on the
            // same path as a tap, through openRequest().
            if (entries.at(i).name() == wanted) {
                openRequest(_model.openEntry(i));
                return true;
            }
        }
    }
    return false;
}

// Offers the entry to other applications as a file drag. The index is checked because it was noted
// at the press and the listing may have become shorter since. An entry for which no drag item can
// be made is left alone.
void FolderBrowserScreen::dragEntryOut(int index)
{
    if (index < 0 || index >= _model.entries().size())
        return;
    const FolderEntry entry = _model.entries().at(index);
    const std::optional<FileDragItem> item = FileDragItem::make(entry.path, entry.name(), entry.isDir());
    if (!item)
        return;
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the mime data, hence the release() of the smart pointer. The exec()
    // below returns only when the drag is over, with events handled meanwhile, so no step that
    // relies on the listing follows it.
    drag->setMimeData(item->mimeData().release());
    // Qt drags only through a loop of their own, while the pointer moves.
    drag->exec(item->actions, Qt::CopyAction); // NOLINT(orbvane-no-nested-loop)
}

void FolderBrowserScreen::openPickerPreview(const QString& sub)
{
    const QString root = _model.state().rootPath;
    auto* page = new SharePickFolderScreen(
        context(), {.rootFolder = root,
                    .itemCount = _pickerPreview.count,
                    .includeHidden = context().container.fileManager().showHiddenFiles().state(),
                    .confirmText = _pickerPreview.confirmText});
    // The task is passed as a parameter, not captured: the lambda is a temporary that is gone
    // after this statement, while parameters live in the coroutine's own frame until it ends. The
    // wrapper also drops the picked value.
    ErrorReporter::runDetached([](QCoro::Task<std::optional<QVariant>> pushing) -> QCoro::Task<void> {
        co_await std::move(pushing);
    }(context().pages.push(page)));
    // Takes the back button away from the page stack and gives it to the page's own leading(), so
    // that one press is not answered twice.
    QObject::disconnect(page->bar(), &AppBar::backRequested, &context().pages, nullptr);
    connect(page->bar(), &AppBar::backRequested, page, &SharePickFolderScreen::leading);
    // Walks down one folder at a time, as a user would. Empty parts are skipped, so "a//b/" opens
    // a and then b, and an empty SUB stays at the root.
    for (const QString& name : sub.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        page->model().openName(name);
}

// Starts the viewer that fits the request. The kinds dir, system and none need nothing from the
// screen and are listed by name, not under a default, so a compiler can warn when a new kind is
// added without a case.
void FolderBrowserScreen::openRequest(const FolderOpenRequest& request)
{
    const QString name = nameOfPath(request.path);
    switch (request.kind) {
    case FolderOpenRequest::Kind::archive:
        openArchiveBrowser(context(), request.path, name);
        break;
    case FolderOpenRequest::Kind::audio:
        ErrorReporter::runDetached(showAudioPlayer(context(), this, request.path, name));
        break;
    case FolderOpenRequest::Kind::video:
        openVideoPlayer(context(), request.path, name);
        break;
    case FolderOpenRequest::Kind::pager:
        openFilePager(context(), request.pagerFiles, request.pagerIndex,
                      [model = QPointer<FolderBrowserModel>(&_model)](QString path) -> QCoro::Task<bool> {
                          if (!model)
                              co_return false;
                          auto deleting = model->deleteFromPager(std::move(path));
                          co_return co_await std::move(deleting);
                      });
        break;
    case FolderOpenRequest::Kind::dir:
    case FolderOpenRequest::Kind::system:
    case FolderOpenRequest::Kind::none:
        break;
    }
}

// Gathers what the model needs from the container, so that the model does not have to know the
// container itself.
FolderBrowserModelDeps folderBrowserModelDeps(AppContainer& container)
{
    // Designated initialisers must follow the order in which the struct declares its members; a
    // new one has to go in its matching place, not simply at the end.
    return {.core = container.core(),
            .activeSlotId = container.accounts().activeSlotId(),
            .account = slotAccountLookup(container),
            .preferences = container.core().preferences(),
            .routing = container.core().routing(),
            .resetTick = container.fileManager().folderBrowserResetTick(),
            .showHiddenFiles = container.fileManager().showHiddenFiles(),
            .backHandler = container.appBackHandler(),
            .timers = container.timers(),
            .clock = container.core().clock(),
            .errorReporter = container.errorReporter(),
            .platform = container.platform(),
            .pasteQueue = container.clipboardPasteQueue()};
}

} // namespace orbvane
