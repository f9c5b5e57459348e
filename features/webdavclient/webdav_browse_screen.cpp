/*
 * Shows one remote folder as a page and turns clicks, keys, drops and menu choices into calls on
 * the browse model. The model holds the state: its change signal leads to showState, which redraws
 * the page from the current view, so the handlers here change no widgets that show the folder.
 * Mouse events on the list's viewport go through a small press, band, long press and drag state
 * machine, with positions in global coordinates. Work that waits runs as detached coroutines, and
 * code that resumes after a wait must check that the page still exists. The app bars are built on
 * the first show, not in the constructor, so code that touches them must allow for their absence.
 */
#include "features/webdavclient/webdav_browse_screen.h"

#include "core/app/core_services.h"
#include "core/capture/mht_image_fetcher.h"
#include "core/diagnostics/error_reporter.h"
#include "core/storage/routing_repository.h"
#include "core/util/private_temp_folder.h"
#include "features/capture/capture_sheet.h"
#include "features/capture/screen_capture_pages.h"
#include "features/container/app_container.h"
#include "features/filebrowser/name_prompt_dialog.h"
#include "features/screens/page_stack.h"
#include "features/screens/platform.h"
#include "features/screens/platform_clipboard_access.h"
#include "features/screens/screen_context.h"
#include "features/viewers/audio_player_sheet.h"
#include "features/webdavclient/kit_webdav_browse_questions.h"
#include "features/webdavclient/save_destination_sheet.h"
#include "features/webdavclient/webdav_browse_items.h"
#include "features/webdavclient/webdav_browse_model.h"
#include "features/webdavclient/webdav_browse_transfers.h"
#include "features/webdavclient/webdav_media_viewer.h"
#include "features/webdavclient/webdav_pdf_viewer.h"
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
#include "features/widgets/file_drop_target.h"
#include "features/widgets/kit_texts.h"
#include "features/widgets/linear_progress.h"
#include "features/widgets/snack_bar_host.h"
#include "features/widgets/tone_label.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace orbvane {
namespace {

// How long the left button must stay down on a row before the press starts a selection instead of
// a tap.
constexpr int kLongPressMs = 500;
constexpr int kUploadMargin = 16;

// The app's own remote viewers on the page stack: the media gallery over
// the connection's headers (decrypting through the loopback proxy where the
// server seals its bodies), the PDF page and the audio sheet over the
// downloaded copy.
class PageFileOpener : public RemoteFileOpener {
public:
    PageFileOpener(const ScreenContext& context, bool encrypted) : _context(context), _encrypted(encrypted) {}
    // Called once the page and the model exist. Until then, and after the anchor widget is
    // destroyed, openAudio returns without showing anything.
    void setAnchor(QWidget* anchor) { _anchor = anchor; }

    void openGallery(QList<RemoteGalleryItem> items, int start, QMap<QString, QString> headers,
                     DeleteItem onDelete) override
    {
        // Also covers an empty list, since with size 0 no start value passes.
        if (start < 0 || start >= items.size())
            return;
        auto* viewer = new WebDavMediaViewer(_context, std::move(items), start, std::move(headers), _encrypted,
                                             std::move(onDelete));
        // Shown until it pops; nothing here waits for it.
        ErrorReporter::runDetached(_context.pages.push(viewer));
    }
    QCoro::Task<void> openPdf(QString path, QString name) override
    {
        // Unlike the gallery, the caller's wait lasts until the task of the pushed page completes.
        auto showing = _context.pages.push(new WebDavPdfViewer(_context, std::move(path), std::move(name)));
        co_await std::move(showing);
    }
    QCoro::Task<void> openAudio(QString path, QString name) override
    {
        if (!_anchor)
            co_return;
        auto showing = showAudioPlayer(_context, _anchor, path, name);
        co_await std::move(showing);
    }

private:
    // Kept by reference, so the context must outlive this opener.
    const ScreenContext& _context;
    bool _encrypted;
    QPointer<QWidget> _anchor;
};

// Answers the transfers' questions with sheets anchored to the page. The anchor is a guarded
// pointer and turns null if the page is destroyed first.
class WidgetTransferDialogs : public WebDavTransferDialogs {
public:
    WidgetTransferDialogs(const ScreenContext& context, QWidget& anchor) : _context(context), _anchor(&anchor) {}
    QCoro::Task<std::optional<QString>> chooseCapture() override
    {
        return CaptureSheet::choose(_anchor, _context.texts, CaptureSheet::Target::remoteFolder);
    }
    QCoro::Task<std::optional<SaveDestinationChoice>> chooseDestination(QString downloads) override
    {
        return SaveDestinationSheet::choose(_anchor, _context.texts, std::move(downloads));
    }

private:
    const ScreenContext& _context;
    QPointer<QWidget> _anchor;
};

// Shows a sheet whose answer nobody waits for.
QCoro::Task<void> shownOnly(QCoro::Task<std::optional<SaveDestinationChoice>> sheet)
{
    // The answer is dropped; the wrapper only turns a task with a result into one without, so that
    // it can run detached.
    co_await std::move(sheet);
}

} // namespace

// Builds things in the order they depend on each other: opener and questions, then the model, then
// the transfers that use the model, then the widgets and signals, and the first load last. The
// connection is moved into the model, so its display name and id have to be read before that.
WebDavBrowseScreen::WebDavBrowseScreen(const ScreenContext& context, WebDavConnection connection,
                                       std::unique_ptr<RemoteFileOpener> opener, QWidget* parent)
    : Screen(context, parent), _opener(std::move(opener)),
      _dialogs(std::make_unique<KitWebDavBrowseQuestions>(context, *this)), _barHost(new QWidget(this)),
      _progress(new LinearProgress(this)), _body(new QStackedWidget(this)), _loading(new QWidget),
      _errorPage(new QWidget), _errorText(new ToneLabel(QString(), TextRole::BodyLarge, ToneLabel::Tone::Error)),
      _emptyText(new ToneLabel(context.texts.wcEmptyFolder(), TextRole::BodyLarge, ToneLabel::Tone::Hint)),
      _list(new AppListView(connection.displayName())),
      _upload(new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::Add), QString(), this))
{
    // Stays null when the caller passed an opener of its own; only the opener made here is given
    // the page as its anchor.
    PageFileOpener* pages = nullptr;
    if (!_opener) {
        // Only the user's own relayed server seals its bodies.
        auto own = std::make_unique<PageFileOpener>(context, connection.id == WebDavConnection::kOwnServersId);
        pages = own.get();
        _opener = std::move(own);
    }
    CoreServices& core = context.container.core();
    // Downloads to open, share or upload go into a folder of this user's
    // alone, never one of a fixed name in the shared temporary folder.
    QString temp = PrivateTempFolder::locate(QStringLiteral("orbvane"));
    if (temp.isEmpty())
        temp = QDir::tempPath();
    _model =
        std::make_unique<WebDavBrowseModel>(WebDavBrowseModel::Deps{core.http(), core.executors(), context.platform,
                                                                    *_opener, *_dialogs, context.texts, temp},
                                            std::move(connection));
    if (pages)
        pages->setAnchor(this);
    _clipboard = std::make_unique<PlatformClipboardAccess>(context.platform);
    _capturePages = std::make_unique<ScreenCapturePages>(context, this);
    _transferDialogs = std::make_unique<WidgetTransferDialogs>(context, *this);
    AppContainer& container = context.container;
    // Shared so that the archive callback below keeps the fetcher alive by its captured copy after
    // this constructor returns.
    auto fetcher = std::make_shared<MhtImageFetcher>(core.http(), core.executors());
    // The two format callbacks ask the routing settings at each call, so the format is not fixed
    // when the page opens.
    _transfers = std::make_unique<WebDavBrowseTransfers>(WebDavBrowseTransfers::Deps{
        .model = *_model,
        .platform = context.platform,
        .clipboard = *_clipboard,
        .pages = *_capturePages,
        .dialogs = *_transferDialogs,
        .pastes = container.clipboardPasteQueue(),
        .clock = container.core().clock(),
        .texts = context.texts,
        .temp = temp,
        .imageFormat = [&container] { return container.core().routing().pasteImageFormat(); },
        .textFormat = [&container] { return container.core().routing().pasteTextFormat(); },
        .buildArchive =
            [fetcher](QString html, std::optional<QString> source) {
                return fetcher->buildMht(std::move(html), std::move(source));
            }});
    // The sheet's "New folder" row runs the browser's own new-folder prompt.
    connect(_transfers.get(), &WebDavBrowseTransfers::newFolderRequested, this,
            [this] { ErrorReporter::runDetached(_model->runEmptyAreaMenu(RemoteCommand::newFolder)); });
    const AppLocalizations& texts = context.texts;
    setObjectName(QStringLiteral("webDavBrowse"));
    setWindowTitle(_model->state().title);
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* barLayout = new QVBoxLayout(_barHost);
    barLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_barHost);
    // The bar gets no value; showState only shows or hides it with the busy flag.
    _progress->setValue(std::nullopt);
    _progress->setFixedHeight(4);
    column->addWidget(_progress);
    // Files dropped from the desktop go up into the folder shown.
    auto* dropTarget = new FileDropTarget(_body, this);
    // Completes as soon as the model has taken the paths, so the drop target does not wait for the
    // uploads.
    dropTarget->setOnDrop([this](QStringList paths) -> QCoro::Task<void> {
        _model->onDropFiles(paths);
        co_return;
    });
    column->addWidget(dropTarget, 1);

    auto* loadingLayout = new QVBoxLayout(_loading);
    loadingLayout->addWidget(new CircularProgress(40, 4, _loading), 0, Qt::AlignCenter);
    // The order in which pages join the stack matters: loading is 0, the error page 1 and the list
    // page 2, and showState selects the list page by that number.
    _body->addWidget(_loading);

    auto* errorLayout = new QVBoxLayout(_errorPage);
    errorLayout->addStretch(1);
    auto* errorIcon = new QLabel;
    errorIcon->setPixmap(AppIcons::icon(AppIcons::Name::Error).pixmap(64, 64));
    errorIcon->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(errorIcon);
    _errorText->setObjectName(QStringLiteral("wcBrowseError"));
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setWordWrap(true);
    errorLayout->addWidget(_errorText);
    auto* retry = new AppButton(AppButton::Kind::Tonal, AppIcons::icon(AppIcons::Name::Refresh), texts.miscRefresh());
    retry->setAccessibleName(texts.miscRefresh());
    errorLayout->addWidget(retry, 0, Qt::AlignCenter);
    errorLayout->addStretch(1);
    _body->addWidget(_errorPage);

    auto* listPage = new QWidget;
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    _list->setObjectName(QStringLiteral("wcBrowseList"));
    // The view's own selecting and dragging are off because the model decides both: rows are
    // marked from its state, and a drag can begin only after the file was downloaded.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setDragEnabled(false);
    // Both need the filter: key presses and resizes arrive at the list itself, mouse events at its
    // viewport.
    _list->installEventFilter(this);
    _list->viewport()->installEventFilter(this);
    listLayout->addWidget(_list, 1);
    _body->addWidget(listPage);
    // An empty folder keeps its list: its text stands over the list, which
    // still takes the right click of empty space and the keys.
    _emptyText->setParent(listPage);
    _emptyText->setObjectName(QStringLiteral("wcEmptyFolder"));
    _emptyText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _emptyText->setContentsMargins(0, 48, 0, 0);
    _emptyText->setAttribute(Qt::WA_TransparentForMouseEvents);
    _band = new BandOverlay(_list->viewport());

    _items = new BrowserItemModel(this);
    _list->setModel(_items, _items->selection());

    _upload->setObjectName(QStringLiteral("wcUploadFile"));
    _upload->setToolTip(texts.wcUploadFile());
    _upload->setAccessibleName(texts.wcUploadFile());
    connect(_upload, &QAbstractButton::clicked, this, [this] { _model->requestUpload(); });
    connect(retry, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model->load()); });
    connect(_model.get(), &WebDavBrowseModel::snack, this, [this](const QString& text) {
        // The message on show is taken down first, so that the latest one replaces it.
        this->context().snackBars.hideMessage();
        this->context().snackBars.showMessage(text);
    });
    connect(_model.get(), &NotifierBase::changed, this, &WebDavBrowseScreen::showState);
    // Draws the initial state, for which no signal comes. The load starts only after the signals
    // are connected, so that its first changes and messages reach the page.
    showState();
    ErrorReporter::runDetached(_model->load());
}

WebDavBrowseScreen::~WebDavBrowseScreen()
{
    // The transfers were handed references to the model, the clipboard, the capture pages and the
    // dialogs. Resetting them in the body ends them before any member is destroyed, whatever the
    // order of declaration.
    _transfers.reset();
}

// Keep these in step with the names that open compares against.
QStringList WebDavBrowseScreen::openNames() const
{
    return {QStringLiteral("capture-sheet"), QStringLiteral("save-sheet")};
}

// True means that the sheet was started, not that it was answered; an unknown name gives false and
// does nothing.
bool WebDavBrowseScreen::open(const QString& name)
{
    if (name == QLatin1String("capture-sheet")) {
        ErrorReporter::runDetached(_transfers->showCaptureSheet());
        return true;
    }
    if (name == QLatin1String("save-sheet")) {
        // Shows the sheet alone: the destination chosen is discarded and nothing is saved.
        ErrorReporter::runDetached(
            shownOnly(_transferDialogs->chooseDestination(WebDavBrowseTransfers::downloadsDir())));
        return true;
    }
    return false;
}

void WebDavBrowseScreen::buildBars()
{
    // showEvent runs each time the page comes back into view, and this keeps it from adding a
    // second pair of bars.
    if (_normalBar)
        return;
    // Made once the page is on the stack, so that Back is the browser's own
    // (up a folder, out of the selection) before it closes the page.
    const AppLocalizations& texts = context().texts;
    _normalBar = new AppBar(_model->state().title, _barHost);
    _normalBar->setObjectName(QStringLiteral("pageAppBar"));
    _normalBar->showBackButton(texts.wcCancel());
    _refresh = new AppIconButton(AppIcons::icon(AppIcons::Name::Refresh), texts.miscRefresh());
    _refresh->setObjectName(QStringLiteral("miscRefresh"));
    _normalBar->addAction(_refresh);
    _selectionBar = new AppBar(QString(), _barHost);
    _selectionBar->setObjectName(QStringLiteral("wcSelectionBar"));
    _selectionBar->setLeadingClose(true, KitTexts::of(texts.localeName()).close);
    _save = new AppIconButton(AppIcons::icon(AppIcons::Name::Download), texts.wcSave());
    _share = new AppIconButton(AppIcons::icon(AppIcons::Name::Share), texts.wcShare());
    _delete = new AppIconButton(AppIcons::icon(AppIcons::Name::Delete), texts.wcDelete());
    for (auto* button : {_save, _share, _delete})
        _selectionBar->addAction(button);
    _barHost->layout()->addWidget(_normalBar);
    _barHost->layout()->addWidget(_selectionBar);
    connect(_normalBar, &AppBar::backRequested, this, &WebDavBrowseScreen::back);
    // Back on this bar only ends the selection; it does not go through back, which could close the
    // page.
    connect(_selectionBar, &AppBar::backRequested, this, [this] { _model->clearSelection(); });
    connect(_refresh, &QAbstractButton::clicked, this, [this] { ErrorReporter::runDetached(_model->load()); });
    connect(_save, &QAbstractButton::clicked, this, [this] { _model->requestSave(); });
    connect(_share, &QAbstractButton::clicked, this, [this] { _model->requestShare(); });
    connect(_delete, &QAbstractButton::clicked, this,
            [this] { ErrorReporter::runDetached(_model->deleteEntries(_model->selectedEntries())); });
    // Earlier runs of showState skipped the bars because they did not exist, so their visibility,
    // title and enabled buttons are set now.
    showState();
}

void WebDavBrowseScreen::showEvent(QShowEvent* event)
{
    Screen::showEvent(event);
    buildBars();
    QPointer<WebDavBrowseScreen> self(this);
    // The container has one slot for the Back handler, claimed while the page is shown. The
    // guarded pointer lets the handler answer false if the page is gone; true tells the caller
    // that Back was used, even if it only went up a folder.
    context().container.appBackHandler().handler = [self] {
        if (!self)
            return false;
        self->back();
        return true;
    };
    setFocus();
}

void WebDavBrowseScreen::hideEvent(QHideEvent* event)
{
    Screen::hideEvent(event);
    // Gives up the slot claimed in showEvent; the next show claims it again.
    context().container.appBackHandler().handler = nullptr;
}

void WebDavBrowseScreen::back()
{
    // requestClose lets the model use Back for itself first. The page is popped only when it
    // returns true.
    if (_model->requestClose())
        context().pages.pop();
}

void WebDavBrowseScreen::selectNames(const QStringList& names)
{
    for (const QString& name : names) {
        if (const auto index = _model->indexOf(name)) {
            // The model offers a toggle, so a name that is already selected or listed twice must
            // be skipped or it would be deselected again. Names not in the folder are ignored.
            if (!_model->state().selected.contains(_model->entries()[*index].href))
                _model->toggleSelect(*index);
        }
    }
}

bool WebDavBrowseScreen::openOperation(const QString& name)
{
    // The text before the first colon is the command and all the rest is the entry's name, so
    // names may contain colons: "x:a:b" gives "x" and "a:b".
    const auto command = WebDavBrowseModel::commandNamed(name.section(QLatin1Char(':'), 0, 0));
    const auto index = _model->indexOf(name.section(QLatin1Char(':'), 1));
    // An unknown command is an empty optional, which differs from both values and so returns here.
    // That is why the command can be dereferenced below.
    if (!index || (command != RemoteCommand::size && command != RemoteCommand::move))
        return false;
    ErrorReporter::runDetached(_model->runEntryMenu(*index, *command));
    return true;
}

// Copies the whole view into the widgets rather than tracking what changed, so it can be called at
// any time after the constructor has made them.
void WebDavBrowseScreen::showState()
{
    const WebDavBrowseView& view = _model->state();
    if (_normalBar) {
        _normalBar->setVisible(!view.selecting);
        _selectionBar->setVisible(view.selecting);
        _selectionBar->setTitle(view.selectionTitle);
        _refresh->setEnabled(!view.loading);
        _save->setEnabled(view.canSave);
        _share->setEnabled(view.canShare);
        _delete->setEnabled(view.canDelete);
    }
    _progress->setVisible(view.busy);
    // Loading comes before an error, and an error before the list, so a retry hides the old error
    // text while it runs.
    if (view.loading) {
        _body->setCurrentWidget(_loading);
    } else if (view.error) {
        _errorText->setText(*view.error);
        _body->setCurrentWidget(_errorPage);
    } else {
        _body->setCurrentIndex(2);
    }
    _emptyText->setVisible(!view.loading && !view.error && view.rows.isEmpty());
    // The rows go in before the selection, so that the selected hrefs are applied to the new rows
    // and not to the previous ones.
    _items->setItems(webDavBrowseItems(view, layoutDirection()));
    _items->setSelection(view.selecting, view.selected.values());
    _list->viewport()->update();
    _band->setGeometry(_list->viewport()->rect());
    // A band drawn upwards or to the left has its end before its start, which would give a
    // negative width or height; normalized swaps the sides. With either corner missing, the band
    // is removed.
    _band->setBand(view.bandStart && view.bandEnd
                       ? std::optional<QRect>(QRect(*view.bandStart, *view.bandEnd).normalized())
                       : std::nullopt);
    _upload->setVisible(!view.selecting);
    placeUpload();
}

void WebDavBrowseScreen::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    // The band overlay and the upload button are in no layout, so both must be placed by hand
    // after a resize.
    _band->setGeometry(_list->viewport()->rect());
    placeUpload();
}

// Puts the button in the bottom corner at the trailing side. On a page 400 wide and 600 high, a
// button of 120 by 40 lands at x = 400 - 120 - 16 = 264 and y = 600 - 40 - 16 = 544; in a
// right-to-left layout x is 16. It is raised because it lies over the list.
void WebDavBrowseScreen::placeUpload()
{
    const QSize size = _upload->sizeHint();
    const int x = layoutDirection() == Qt::RightToLeft ? kUploadMargin : width() - size.width() - kUploadMargin;
    _upload->setGeometry(x, height() - size.height() - kUploadMargin, size.width(), size.height());
    _upload->raise();
}

// Maps row numbers to global rectangles for rows at least partly in view. Rows scrolled out are
// left out, so neither a click nor the band can hit them. While the loading or error page hides
// the list, the map is empty.
QMap<int, QRect> WebDavBrowseScreen::rowRects() const
{
    QMap<int, QRect> rects;
    if (!_list->isVisible())
        return rects;
    const QRect visible = _list->viewport()->rect();
    for (int row = 0; row < _items->rowCount(); ++row) {
        const QRect rect = _list->visualRect(_items->index(row));
        if (rect.isValid() && rect.intersects(visible))
            rects.insert(row, QRect(_list->viewport()->mapToGlobal(rect.topLeft()), rect.size()));
    }
    return rects;
}

// Gives -1 where no row lies under the point, which handlePointer treats as empty space.
int WebDavBrowseScreen::indexAt(const QPoint& viewportPos) const
{
    return BrowserItemRects(rowRects()).rowAt(_list->viewport()->mapToGlobal(viewportPos)).value_or(-1);
}

bool WebDavBrowseScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _list && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        // The text and the list share a parent, so the list's geometry can be used without
        // mapping. The event itself still goes on to the list.
        _emptyText->setGeometry(_list->geometry());
        _emptyText->raise();
    }
    if (watched == _list && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event));
    // A true result keeps the event from the view. The second press of a double click is a
    // different event type and passes through; as it does not set the pressing flag, the release
    // after it is no second tap.
    if (watched == _list->viewport())
        return handlePointer(event);
    return Screen::eventFilter(watched, event);
}

void WebDavBrowseScreen::keyPressEvent(QKeyEvent* event)
{
    // The page holds the focus from the moment it opens: the keys act here
    // before any row was clicked or tabbed to.
    if (!handleKey(event))
        Screen::keyPressEvent(event);
}

bool WebDavBrowseScreen::handleKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Qt on macOS reports Command as Control and the Control key as Meta, so accepting both lets
    // either one work there.
    const bool control = modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
    WebDavBrowseModel::Key key = WebDavBrowseModel::Key::other;
    switch (event->key()) {
    case Qt::Key_Delete:
        key = WebDavBrowseModel::Key::Delete;
        break;
    case Qt::Key_F8:
        key = WebDavBrowseModel::Key::F8;
        break;
    case Qt::Key_Backspace:
        key = WebDavBrowseModel::Key::Backspace;
        break;
    case Qt::Key_V:
        key = WebDavBrowseModel::Key::V;
        break;
    default:
        // Other keys, such as the arrows, are left to the list or the page.
        return false;
    }
    // The repeat flag lets the model tell a key held down from a fresh press. Its answer decides
    // whether the event is consumed.
    return _model->onKey(key, control, event->isAutoRepeat());
}

// Follows a left press through to its release. On empty space a mouse press starts a band; on a
// row it can become a long press, a drag out or a tap. The flags set at the press decide what the
// later moves and the release mean.
bool WebDavBrowseScreen::handlePointer(QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    const int index = indexAt(mouse->position().toPoint());
    // An event without a device counts as the mouse. Other pointers, such as a finger, do not
    // start a band.
    const bool fromMouse =
        mouse->pointingDevice() == nullptr || mouse->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
        if (index >= 0)
            showEntryMenu(index, global);
        else
            showEmptyMenu(global);
        return true;
    }
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        setFocus();
        _list->setFocus();
        // The start point and the row are kept for the whole gesture: the band and the drag
        // distance are measured from this point, and the long press and the drag act on this row,
        // wherever the pointer is by then.
        _pressGlobal = global;
        _pressIndex = index;
        _pressing = true;
        _longPressed = false;
        _dragging = false;
        if (index < 0 && fromMouse) {
            _banding = true;
            _model->bandStart(global, std::nullopt);
        } else if (index >= 0) {
            _longPress.start(kLongPressMs, this);
        }
        return true;
    }
    if (type == QEvent::MouseMove) {
        if (_banding) {
            _model->bandUpdate(global, BrowserItemRects(rowRects()).rowsUnder(spannedRect(_pressGlobal, global)));
            return true;
        }
        // Small jitters do not count as a drag. With Qt's default distance of 10, a move by 6 and
        // 5 adds up to 11 and does. It also cancels the long press, and the dragging flag keeps
        // further moves from starting a second download.
        if (_pressing && !_dragging && (global - _pressGlobal).manhattanLength() > QApplication::startDragDistance()) {
            _longPress.stop();
            if (_model->canDragOut(_pressIndex)) {
                _dragging = true;
                ErrorReporter::runDetached(dragOut(_pressIndex));
            }
        }
        // Moves without a press are passed on to the view.
        return _pressing;
    }
    // Saved before the flag is cleared, because the tap check below needs to know whether a left
    // press came first; the release of a right click did not have one.
    const bool wasPressing = _pressing;
    _pressing = false;
    _longPress.stop();
    if (_banding) {
        _banding = false;
        _model->bandEnd();
        return true;
    }
    // A tap needs press and release on the same row, with neither a long press nor a drag in
    // between.
    if (wasPressing && !_longPressed && !_dragging && index >= 0 && index == _pressIndex) {
        const bool control =
            mouse->modifiers().testFlag(Qt::ControlModifier) || mouse->modifiers().testFlag(Qt::MetaModifier);
        ErrorReporter::runDetached(_model->tap(index, control));
    }
    return true;
}

void WebDavBrowseScreen::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != _longPress.timerId())
        return Screen::timerEvent(event);
    // The timer would fire again and again if it were not stopped. The flag then keeps the coming
    // release from also counting as a tap on the row just selected.
    _longPress.stop();
    _longPressed = true;
    _model->startSelection(_pressIndex);
}

QCoro::Task<void> WebDavBrowseScreen::dragOut(int index)
{
    QPointer<WebDavBrowseScreen> self(this);
    // A copy, since the model's list may change during the download. An index out of range gives a
    // default entry instead of failing.
    const WebDavEntry entry = _model->entries().value(index);
    auto downloading = _model->download(entry);
    const auto path = co_await std::move(downloading);
    // The download may take long: the page may be gone, or the button released, by the time the
    // file is there. A drag makes sense only while the button is still held, so otherwise it ends
    // here without one.
    if (!path || !self || !(QApplication::mouseButtons() & Qt::LeftButton))
        co_return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(*path)});
    // The drag takes ownership of the mime data.
    drag->setMimeData(data);
    // Qt drags only through a loop of their own, while the pointer moves.
    drag->exec(Qt::CopyAction); // NOLINT(orbvane-no-nested-loop)
}

void WebDavBrowseScreen::showEntryMenu(int index, const QPoint& global)
{
    auto* menu = new AppMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const RemoteMenuItem& item : _model->entryMenu(index)) {
        // Copied out because the item belongs to a list that is gone by the time the action is
        // triggered.
        const RemoteCommand command = item.command;
        menu->addAction(item.text, QIcon(),
                        [this, index, command] { ErrorReporter::runDetached(_model->runEntryMenu(index, command)); });
    }
    menu->popupAt(global);
}

// The same pattern for a right click beside the rows; these commands concern no entry, so no index
// is captured. Each menu deletes itself on closing, as a new one is made for every click.
void WebDavBrowseScreen::showEmptyMenu(const QPoint& global)
{
    auto* menu = new AppMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const RemoteMenuItem& item : _model->emptyAreaMenu()) {
        const RemoteCommand command = item.command;
        menu->addAction(item.text, QIcon(),
                        [this, command] { ErrorReporter::runDetached(_model->runEmptyAreaMenu(command)); });
    }
    menu->popupAt(global);
}

} // namespace orbvane
