#include "features/filebrowser/folder_browser_screen.h"

#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/files/folder_names.h"
#include "features/filebrowser/name_prompt_dialog.h"
#include "features/filebrowser/pdf_thumbnailer.h"
#include "features/filebrowser/text_file_view.h"
#include "features/fileserver/remote_folder_access_block.h"
#include "features/fileserver/share_links_panel.h"
#include "features/fileserver/share_sheet.h"
#include "features/fileserver/trash_tile.h"
#include "features/providers/app_container.h"
#include "features/screens/page_stack.h"
#include "features/screens/platform.h"
#include "features/screens/route_page.h"
#include "features/screens/screen_context.h"
#include "features/widgets/alert_dialog.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/app_list_view.h"
#include "features/widgets/app_menu.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/confirm_dialog.h"
#include "features/widgets/row_list_model.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/thumbnail_cache.h"
#include "features/widgets/thumbnail_grid_delegate.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kFolderGridMaxColumn = 130;
constexpr int kFolderGridGap = 12;
constexpr int kFolderLongPressMs = 500;
constexpr int kFolderMenuHitWidth = 48;
constexpr int kFolderBandAlpha = 46; // 18 % of 255

QCoro::Task<void> pushFolderPage(PageStack& pages, QWidget* page)
{
    auto pushed = pages.push(page);
    co_await std::move(pushed);
}

AppIcons::Name folderRowIcon(const FolderBrowserRow& row)
{
    if (row.entry.isDir())
        return row.trashIcon ? AppIcons::Name::Delete : AppIcons::Name::Folder;
    switch (row.icon) {
    case FileIcon::image:
        return AppIcons::Name::Image;
    case FileIcon::film:
        return AppIcons::Name::Video;
    case FileIcon::audio:
        return AppIcons::Name::Audio;
    case FileIcon::document:
        return AppIcons::Name::TextNote;
    case FileIcon::zip:
        return AppIcons::Name::Archive;
    case FileIcon::file:
        break;
    }
    return AppIcons::Name::File;
}

} // namespace

// The rubber band over the list: the model's band, converted from global
// coordinates, in the primary colour at 18 % with a 1 px border; it never
// takes the pointer.
class FolderBrowserScreen::BandOverlay : public QWidget {
public:
    explicit BandOverlay(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setBand(const std::optional<QRect>& band)
    {
        if (band == _band)
            return;
        _band = band;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!_band)
            return;
        const QColor primary = ThemeScope::of(this).colors().primary;
        QColor fill = primary;
        fill.setAlpha(kFolderBandAlpha);
        QPainter painter(this);
        const QRect local(mapFromGlobal(_band->topLeft()), _band->size());
        painter.fillRect(local, fill);
        painter.setPen(QPen(primary, 1));
        painter.drawRect(local.adjusted(0, 0, -1, -1));
    }

private:
    std::optional<QRect> _band;
};

FolderBrowserScreen::FolderBrowserScreen(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent), _model(context.container, context.texts, *this),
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
    column->addWidget(_sections);

    _body = new QStackedWidget(this);
    column->addWidget(_body, 1);
    auto* progressPage = new QWidget(_body);
    auto* progressLayout = new QVBoxLayout(progressPage);
    _progress = new CircularProgress(40, 4, progressPage);
    progressLayout->addWidget(_progress, 0, Qt::AlignCenter);
    _body->addWidget(progressPage);
    _hint = new QLabel(_body);
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setWordWrap(true);
    _hint->setMargin(32);
    _body->addWidget(_hint);

    _list = new AppListView(texts.helpFolderTitle(), _body);
    _list->setObjectName(QStringLiteral("folderEntries"));
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setThumbnailCache(_thumbnails.get());
    _list->viewport()->installEventFilter(this);
    _list->installEventFilter(this);
    _body->addWidget(_list);
    _band = new BandOverlay(_list->viewport());

    _rows = new RowListModel<FolderBrowserRow>(
        [](const FolderBrowserRow& row) { return row.entry.path; },
        [this](const FolderBrowserRow& row, int role) -> QVariant {
            switch (role) {
            case TitleRole:
                return row.name;
            case SubtitleRole:
                return _model.subtitleOf(int(_model.entries().indexOf(row.entry)));
            case LeadingIconRole:
                return QVariant::fromValue(_model.state().selectionMode && row.selected ? AppIcons::Name::Check
                                                                                        : folderRowIcon(row));
            case TrailingIconRole:
                return _model.state().selectionMode ? QVariant() : QVariant::fromValue(AppIcons::Name::MoreVert);
            case ThumbnailPathRole:
                if (!row.pictureTile)
                    return {};
                return isPdfName(row.name) ? QVariant(_pdfThumbnails->thumbnailFor(row.entry.path))
                                           : QVariant(row.entry.path);
            case ThumbnailModifiedRole:
                return row.pictureTile ? QVariant(QFileInfo(row.entry.path).lastModified()) : QVariant();
            default:
                return {};
            }
        },
        this);
    _list->setModel(_rows);
    connect(_list, &AppListView::rowActivated, this, [this](int row) {
        if (!_longPressing)
            openRequest(_model.tap(row, QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)));
    });
    connect(_list, &AppListView::contextMenuRequested, this,
            [this](int row, const QPoint& globalPos) { showEntryMenu(row, globalPos); });
    connect(&_model, &FolderBrowserModel::measured, this, [this](int index) {
        if (index >= 0 && index < _rows->rowCount())
            emit _rows->dataChanged(_rows->index(index), _rows->index(index));
    });
    connect(_pdfThumbnails, &PdfThumbnailer::ready, this, [this](const QString& path) {
        const int at = _rows->indexOfKey(path);
        if (at >= 0)
            emit _rows->dataChanged(_rows->index(at), _rows->index(at));
    });
    connect(&_model, &FolderBrowserModel::thumbnailsReset, _pdfThumbnails, &PdfThumbnailer::reset);

    _add = new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Add), QString(), this);
    _add->setObjectName(QStringLiteral("folderAdd"));
    _add->setToolTip(texts.fbAddFiles());
    _add->setAccessibleName(texts.fbAddFiles());
    connect(_add, &QAbstractButton::clicked, this, &FolderBrowserScreen::showCaptureMenu);

    _model.setTileRects([this] { return tileRects(); });
    connect(&_model, &NotifierBase::changed, this, &FolderBrowserScreen::showState);
    showState();
    _model.init();
}

FolderBrowserScreen::~FolderBrowserScreen()
{
    _model.setTileRects({});
    _model.setShown(false);
}

Screen* FolderBrowserScreen::create(const ScreenContext& context, const RouteMatch& match)
{
    return new FolderBrowserScreen(context, match);
}

void FolderBrowserScreen::buildBars()
{
    const AppLocalizations& texts = context().texts;
    connect(_bar, &AppBar::backRequested, &_model, &FolderBrowserModel::goUp);
    _viewSwitch = new AppIconButton(AppIcons::icon(AppIcons::Name::ListView), texts.fbViewList(), _bar);
    _viewSwitch->setObjectName(QStringLiteral("folderViewSwitch"));
    connect(_viewSwitch, &QAbstractButton::clicked, &_model, &FolderBrowserModel::toggleView);
    _bar->addAction(_viewSwitch);
    auto* newFolder = new AppIconButton(AppIcons::icon(AppIcons::Name::NewFolder), texts.fbNewFolder(), _bar);
    connect(newFolder, &QAbstractButton::clicked, this, [this] { _model.newFolder(); });
    auto* desktop =
        new AppIconButton(AppIcons::icon(AppIcons::Name::OpenExternal), texts.fbCreateDesktopShortcut(), _bar);
    connect(desktop, &QAbstractButton::clicked, &_model, &FolderBrowserModel::createDesktopShortcut);
    auto* openFolder =
        new AppButton(AppButton::Kind::Text, AppIcons::icon(AppIcons::Name::Folder), texts.fbOpenFolder(), _bar);
    openFolder->setAccessibleName(texts.fbOpenFolder());
    connect(openFolder, &QAbstractButton::clicked, &_model, &FolderBrowserModel::openCurrentDirInOs);
    auto* shareLink = new AppIconButton(AppIcons::icon(AppIcons::Name::Link), texts.fsLinkShareFolder(), _bar);
    connect(shareLink, &QAbstractButton::clicked, this, [this] { openShareSheet(_model.state().currentPath); });
    _rootActions = {newFolder, desktop, openFolder, shareLink};
    for (QWidget* action : std::as_const(_rootActions))
        _bar->addAction(action);

    _selectionBar->showBackButton(texts.premiumCancel());
    if (auto* close = _selectionBar->findChild<AppIconButton*>(QStringLiteral("appBarBack")))
        close->setIcon(AppIcons::icon(AppIcons::Name::Close));
    connect(_selectionBar, &AppBar::backRequested, &_model, &FolderBrowserModel::clearSelection);
    _restore = new AppIconButton(AppIcons::icon(AppIcons::Name::Restart), texts.fbRestore(), _selectionBar);
    connect(_restore, &QAbstractButton::clicked, this, [this] { _model.restoreSelected(); });
    _deleteForever = new AppIconButton(AppIcons::icon(AppIcons::Name::Delete), texts.fbDeleteForever(), _selectionBar);
    connect(_deleteForever, &QAbstractButton::clicked, this, [this] { _model.deleteForeverSelected(); });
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

void FolderBrowserScreen::showState()
{
    const FolderBrowserView& view = _model.state();
    const AppLocalizations& texts = context().texts;
    _bar->setVisible(!view.selectionMode);
    _selectionBar->setVisible(view.selectionMode);
    _bar->setTitle(view.title);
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
    _remoteAccess->setVisible(view.sections.contains(QStringLiteral("remote-access")));
    _shareLinks->setVisible(view.sections.contains(QStringLiteral("share-links")));
    _trash->setVisible(view.sections.contains(QStringLiteral("trash")));

    if (view.loading) {
        _body->setCurrentIndex(0);
    } else if (!view.hasRoot() || view.rows.isEmpty()) {
        _hint->setText(view.hasRoot() ? texts.fbEmpty() : texts.fbNoFolder());
        _body->setCurrentWidget(_hint);
    } else {
        _body->setCurrentWidget(_list);
    }
    const bool grid = view.grid;
    if ((_list->presentation() == AppListView::Presentation::Grid) != grid) {
        _list->setPresentation(grid ? AppListView::Presentation::Grid : AppListView::Presentation::List);
        applyGrid();
    }
    _rows->setRows(view.rows);
    _band->setBand(view.band);
    _list->viewport()->update();
    QMetaObject::invokeMethod(
        this, [this] { resizeEvent(nullptr); }, Qt::QueuedConnection);
}

void FolderBrowserScreen::applyGrid()
{
    if (_list->presentation() != AppListView::Presentation::Grid)
        return;
    // Columns of at most the tile width plus its gap, filling the viewport
    // exactly, so no column is pushed to the next row.
    // The room a vertical scroll bar takes is kept free before it shows: the
    // grid's rows then never shrink the viewport under the columns.
    const QScrollBar* bar = _list->verticalScrollBar();
    const int barRoom = bar->isVisible() ? 0 : bar->sizeHint().width();
    const int width = qMax(kFolderGridMaxColumn, _list->viewport()->width() - barRoom - 1);
    const int step = kFolderGridMaxColumn + kFolderGridGap;
    const int columns = qMax(1, (width + step - 1) / step);
    const int cell = width / columns;
    _list->gridDelegate()->setThumbnailSize(qMax(48, cell - 2 * ThumbnailGridDelegate::kPadding));
    _list->setGridSize(_list->gridDelegate()->cellSize(ThemeScope::of(_list)));
}

void FolderBrowserScreen::resizeEvent(QResizeEvent* event)
{
    if (event)
        Screen::resizeEvent(event);
    applyGrid();
    _band->setGeometry(_list->viewport()->rect());
    const int margin = 16;
    _add->adjustSize();
    const int x = layoutDirection() == Qt::RightToLeft ? margin : width() - _add->width() - margin;
    _add->move(x, height() - _add->height() - margin);
    _add->raise();
}

void FolderBrowserScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    _model.setShown(true);
    _list->setFocus();
}

void FolderBrowserScreen::hideEvent(QHideEvent* event)
{
    Screen::hideEvent(event);
    _model.setShown(false);
}

QMap<int, QRect> FolderBrowserScreen::tileRects() const
{
    QMap<int, QRect> rects;
    if (_body->currentWidget() != _list || !_list->isVisible())
        return rects;
    const QRect visible = _list->viewport()->rect();
    for (int row = 0; row < _rows->rowCount(); ++row) {
        const QRect rect = _list->visualRect(_rows->index(row));
        if (!rect.isValid() || !rect.intersects(visible))
            continue;
        QRect tile = rect;
        if (_list->presentation() == AppListView::Presentation::Grid)
            tile = rect.adjusted(kFolderGridGap / 2, kFolderGridGap / 2, -kFolderGridGap / 2, -kFolderGridGap / 2);
        rects.insert(row, QRect(_list->viewport()->mapToGlobal(tile.topLeft()), tile.size()));
    }
    return rects;
}

int FolderBrowserScreen::indexAt(const QPoint& viewportPos) const
{
    const auto index = _model.hitTestIndex(_list->viewport()->mapToGlobal(viewportPos));
    return index.value_or(-1);
}

// --- pointer and keys ------------------------------------------------------------------------

bool FolderBrowserScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _list && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event));
    if (watched == _list->viewport())
        return handlePointer(event);
    return Screen::eventFilter(watched, event);
}

bool FolderBrowserScreen::handleKey(QKeyEvent* event)
{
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
    default:
        return false;
    }
    return _model.key(key, control);
}

bool FolderBrowserScreen::handlePointer(QEvent* event)
{
    const auto type = event->type();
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
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        _pressGlobal = global;
        _pressing = true;
        if (index < 0) {
            _banding = true;
            _model.bandStart(global);
            return true;
        }
        _longPressTimer.start(kFolderLongPressMs, this);
        return false;
    }
    if (type == QEvent::MouseMove) {
        if (_banding) {
            _model.bandUpdate(global);
            return true;
        }
        if (_longPressing) {
            _model.longPressMove(global);
            return true;
        }
        if (_pressing && (global - _pressGlobal).manhattanLength() > QApplication::startDragDistance())
            _longPressTimer.stop();
        return false;
    }
    _pressing = false;
    _longPressTimer.stop();
    if (_banding) {
        _banding = false;
        _model.bandEnd();
        return true;
    }
    if (_longPressing) {
        _longPressing = false;
        if (const auto menuAt = _model.longPressEnd())
            showSelectionMenu(*menuAt);
        return true;
    }
    if (index >= 0 && !_model.state().selectionMode && _list->presentation() == AppListView::Presentation::List) {
        const QRect row = _list->visualRect(_rows->index(index));
        const int x = mouse->position().toPoint().x();
        const bool onMenu = layoutDirection() == Qt::RightToLeft ? x < row.left() + kFolderMenuHitWidth
                                                                 : x > row.right() - kFolderMenuHitWidth;
        if (onMenu) {
            showEntryMenu(index, global);
            return true;
        }
    }
    return false;
}

void FolderBrowserScreen::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != _longPressTimer.timerId())
        return Screen::timerEvent(event);
    _longPressTimer.stop();
    if (!_pressing)
        return;
    _longPressing = true;
    _model.longPressStart(_pressGlobal);
}

// --- menus -------------------------------------------------------------------------------------

namespace {

// Runs the chosen command of ITEMS at GLOBAL_POS while OWNER lives.
void popupFolderCommands(QWidget* owner, const QList<FolderMenuItem>& items, const QPoint& globalPos,
                         std::function<void(const QString&)> run)
{
    auto* menu = new AppMenu(owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const FolderMenuItem& item : items) {
        QAction* action = menu->addAction(item.label);
        const QString command = item.command;
        QObject::connect(action, &QAction::triggered, owner, [run, command] { run(command); });
    }
    menu->popupAt(globalPos);
}

} // namespace

void FolderBrowserScreen::showEntryMenu(int index, const QPoint& globalPos)
{
    const QList<FolderMenuItem> items = _model.entryMenuItems(index);
    if (items.isEmpty())
        return;
    const QString path = _model.entries().at(index).path;
    popupFolderCommands(this, items, globalPos, [this, path](const QString& command) {
        for (int i = 0; i < _model.entries().size(); ++i) {
            if (_model.entries().at(i).path == path) {
                _model.runEntryCommand(i, command);
                return;
            }
        }
    });
}

void FolderBrowserScreen::showSelectionMenu(const QPoint& globalPos)
{
    const auto items = _model.selectionMenuItems();
    if (!items)
        return;
    popupFolderCommands(this, *items, globalPos,
                        [this](const QString& command) { _model.runSelectionAction(command); });
}

void FolderBrowserScreen::showEmptyMenu(const QPoint& globalPos)
{
    const auto items = _model.emptyAreaMenuItems();
    if (!items)
        return;
    popupFolderCommands(this, *items, globalPos,
                        [this](const QString& command) { _model.runEmptyAreaCommand(command); });
}

void FolderBrowserScreen::showCaptureMenu()
{
    const auto items = _model.emptyAreaMenuItems();
    if (!items)
        return;
    popupFolderCommands(this, *items, _add->mapToGlobal(QPoint(0, 0)),
                        [this](const QString& command) { _model.runEmptyAreaCommand(command); });
}

QStringList FolderBrowserScreen::openNames() const
{
    return {QStringLiteral("entry-menu"), QStringLiteral("selection-menu"), QStringLiteral("empty-menu"),
            QStringLiteral("share:SUB")};
}

bool FolderBrowserScreen::open(const QString& name)
{
    if (name.startsWith(QLatin1String("share:"))) {
        const QString root = _model.state().rootPath;
        const QString sub = name.mid(6);
        openShareSheet(sub.isEmpty() ? root : root + QLatin1Char('/') + sub);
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
    if (name == QLatin1String("empty-menu") && _model.emptyAreaMenuItems()) {
        showEmptyMenu(centre);
        return true;
    }
    return false;
}

void FolderBrowserScreen::openRequest(const FolderOpenRequest& request)
{
    // The viewers (pager, archive browser, audio sheet, video player) come
    // with their own pages; until then text and unknown files show in the
    // text view, the rest in the desktop's application for them.
    const QString name = nameOfPath(request.path);
    const bool asText = request.kind == FolderOpenRequest::Kind::pager && !isImageName(name) && !isPdfName(name) &&
                        !isHtmlDocName(name) && !isVideoName(name);
    switch (request.kind) {
    case FolderOpenRequest::Kind::archive:
    case FolderOpenRequest::Kind::audio:
    case FolderOpenRequest::Kind::video:
    case FolderOpenRequest::Kind::pager:
        if (asText)
            showTextPage(request.path);
        else if (!isRunnableFile(request.path))
            context().platform.openUrl(QUrl::fromLocalFile(request.path));
        else
            context().platform.revealInFileManager(request.path);
        break;
    case FolderOpenRequest::Kind::dir:
    case FolderOpenRequest::Kind::system:
    case FolderOpenRequest::Kind::none:
        break;
    }
}

void FolderBrowserScreen::showTextPage(const QString& path)
{
    const AppLocalizations& texts = context().texts;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppBar(nameOfPath(path), page));
    auto* fallback = new QLabel(texts.fbOpenFailed());
    fallback->setAlignment(Qt::AlignCenter);
    const auto mode = isTextName(path) ? TextFileView::Mode::plain : TextFileView::Mode::autoDetect;
    column->addWidget(
        new TextFileView(path, mode, context().container.core().executors(), context().platform, texts, fallback, page),
        1);
    ErrorReporter::runDetached(pushFolderPage(context().pages, page));
}

// --- dialogs --------------------------------------------------------------------------------------

QCoro::Task<bool> FolderBrowserScreen::confirm(QString text, QString confirmLabel)
{
    if (_scripted) {
        auto answer = _scripted->confirm(text, confirmLabel);
        co_return co_await std::move(answer);
    }
    auto answer = ConfirmDialog::ask(this, {QString(), text, context().texts.premiumCancel(), confirmLabel},
                                     ConfirmDialog::Kind::Destructive);
    co_return co_await std::move(answer);
}

QCoro::Task<std::optional<QString>> FolderBrowserScreen::promptName(QString title, QString label, QString initial)
{
    if (_scripted) {
        auto answer = _scripted->promptName(title, label, initial);
        co_return co_await std::move(answer);
    }
    auto answer = NamePromptDialog::ask(
        this, {title, label, initial, context().texts.premiumCancel(), context().texts.premiumCreate()});
    co_return co_await std::move(answer);
}

QCoro::Task<std::optional<QString>> FolderBrowserScreen::pickFolder(QString root, int count, QString confirmLabel)
{
    if (_scripted) {
        auto answer = _scripted->pickFolder(root, count, confirmLabel);
        co_return co_await std::move(answer);
    }
    // The folder picker page comes with the copy-and-paste actions; until
    // then the desktop's folder dialog picks, and only a folder inside the
    // shared root is taken.
    auto picked = context().platform.pickFolder(confirmLabel, _model.state().currentPath);
    const QString folder = co_await std::move(picked);
    if (folder.isEmpty() || !isInsideRoot(root, folder))
        co_return std::nullopt;
    co_return folder;
}

void FolderBrowserScreen::showInfo(const QString& title, const QString& text)
{
    if (_scripted)
        return _scripted->showInfo(title, text);
    auto* dialog = new ConfirmDialog(this, {title, text, QString(), QStringLiteral("OK")});
    dialog->cancelButton()->hide();
    connect(dialog->confirmButton(), &QAbstractButton::clicked, dialog, [dialog] { dialog->finish(); });
    _info = dialog;
    dialog->open();
}

void FolderBrowserScreen::updateInfo(const QString& text)
{
    if (_scripted)
        return _scripted->updateInfo(text);
    if (auto* dialog = qobject_cast<ConfirmDialog*>(_info.data()))
        dialog->messageLabel()->setText(text);
}

void FolderBrowserScreen::snack(const QString& text)
{
    if (_scripted)
        _scripted->snack(text);
    context().snackBars.hideMessage();
    context().snackBars.showMessage(text);
}

void FolderBrowserScreen::openShareSheet(const QString& path)
{
    if (_scripted)
        return _scripted->openShareSheet(path);
    ErrorReporter::runDetached(orbvane::openShareSheet(context(), this, path));
}

void FolderBrowserScreen::pasteInto(const QString& folder)
{
    if (_scripted)
        _scripted->pasteInto(folder);
}

} // namespace orbvane
