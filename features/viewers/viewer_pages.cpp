/*
 * Builds the page the pager shows for a file: makeViewerPage picks a builder by kind, and the
 * builder returns a widget at once while a detached task fills it. Photo, vector, HTML and poster
 * loaders do their slow work elsewhere, then touch the widgets only after checking their
 * QPointers, since the pager may have dropped the page meanwhile. Photo and vector pages sit in a
 * SwapPage, so a failed load can replace the canvas with the "Open" card.
 */
#include "features/viewers/viewer_pages.h"

#include "core/app/core_services.h"
#include "core/concurrency/executors.h"
#include "core/diagnostics/error_reporter.h"
#include "core/files/file_kinds.h"
#include "features/container/app_container.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/filebrowser/html_doc_view.h"
#include "features/filebrowser/linkified_text.h"
#include "features/filebrowser/text_file_view.h"
#include "features/screens/platform.h"
#include "features/screens/screen_context.h"
#include "features/viewers/html_doc_loader.h"
#include "features/viewers/pdf_page_view.h"
#include "features/viewers/svg_picture.h"
#include "features/viewers/viewer_image_cache.h"
#include "features/viewers/viewer_palette.h"
#include "features/viewers/zoomable_canvas.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/file_name_text.h"
#include "features/widgets/themed_icon.h"
#include "features/widgets/tone_label.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kFallbackIcon = 64;
constexpr int kPlayIcon = 96;
constexpr int kCardPadding = 24;
constexpr int kNameShadowBlur = 6;
// Compared with the file's size on disk, not with its decoded pixels.
constexpr qint64 kDecodeAtOnceBytes = 4 * 1024 * 1024;

// A page that holds one view and can swap it for another (the fallback).
class SwapPage : public QWidget {
public:
    explicit SwapPage(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this))
    {
        _column->setContentsMargins(0, 0, 0, 0);
    }
    // Takes over VIEW through the layout, which makes it a child of this page. The old view goes
    // at the next turn of the event loop, so a caller inside it can still return. This name hides
    // QWidget::show(), which needs a qualified call here.
    void show(QWidget* view)
    {
        if (_view)
            _view->deleteLater();
        _view = view;
        _column->addWidget(view);
    }

private:
    QVBoxLayout* _column;
    QPointer<QWidget> _view;
};

// Tries the cache, then a direct decode for small files, then the executor, and stops at the first
// image. CONTEXT and PATH are copies, because the task can outlive the references its caller was
// given.
QCoro::Task<void> loadPhoto(QPointer<SwapPage> page, QPointer<ZoomableCanvas> canvas, ScreenContext context,
                            QString path, PhotoFit fit)
{
    ViewerServices& viewers = context.container.fileManager().viewers();
    QImage image = viewers.images().cached(path);
    // A small photo decodes at once (it shows on the first paint); a large
    // one off the event loop.
    if (image.isNull() && QFileInfo(path).size() <= kDecodeAtOnceBytes)
        image = decodeViewerImage(path);
    if (image.isNull()) {
        auto decoding = viewers.executors().runCpu([path] { return decodeViewerImage(path); });
        image = co_await std::move(decoding);
    }
    // The pager may have moved on during the decode, or the canvas may have been swapped out;
    // either way there is nothing left to fill.
    if (!page || !canvas)
        co_return;
    if (image.isNull()) {
        page->show(new ViewerFallbackCard(context, path, page));
        co_return;
    }
    canvas->setPhoto(image, fit);
}

// Works like loadPhoto but has no cache and no direct path: the drawing is always awaited, and a
// null picture brings up the card.
QCoro::Task<void> loadVector(QPointer<SwapPage> page, QPointer<ZoomableCanvas> canvas, ScreenContext context,
                             QString path)
{
    auto drawing = drawSvgFileWithin(context.container.fileManager().viewers().executors(), path);
    const QImage picture = co_await std::move(drawing);
    if (!page || !canvas)
        co_return;
    if (picture.isNull()) {
        page->show(new ViewerFallbackCard(context, path, page));
        co_return;
    }
    canvas->setVectorPicture(picture);
}

QCoro::Task<void> loadHtml(QPointer<HtmlDocView> view, Executors& executors, QString path)
{
    // Reading, unpacking and decoding the pictures all happen off the
    // event loop; the view only lays the page out.
    const QString styleSheet = view->document()->defaultStyleSheet();
    const QFont font = view->document()->defaultFont();
    // The work gets copies of the path, style sheet and font, because the view itself belongs to
    // the event loop's thread and must not be touched from the executor.
    auto loading = executors.runCpu([path, styleSheet, font] {
        std::optional<HtmlDocContent> content = loadLocalHtmlContent(path);
        if (content)
            buildHtmlDocument(*content, styleSheet, font);
        return content;
    });
    std::optional<HtmlDocContent> content = co_await std::move(loading);
    // An empty result is passed on as well, so the view hears of a failed load and not only of a
    // good one.
    if (view)
        view->showContent(std::move(content));
}

QCoro::Task<void> loadPoster(QPointer<ViewerPlayPage> page, QFuture<QByteArray> poster)
{
    const QByteArray bytes = co_await poster;
    if (page)
        page->showPoster(bytes);
}

QWidget* photoPage(const ScreenContext& context, const QString& path, const ViewerPageHooks& hooks, QWidget* parent)
{
    // The canvas must be in the page before loadPhoto starts. The task runs up to its first wait
    // inside this call, so a cached or small photo is already set, or the card already shown, when
    // the page is returned.
    auto* page = new SwapPage(parent);
    auto* canvas = new ZoomableCanvas(context.texts, hooks.pinch, page);
    canvas->setObjectName(QStringLiteral("viewer-canvas"));
    // The hook is copied, so it does not depend on HOOKS living on, and it may be empty. With the
    // canvas as receiver, the connection ends with the canvas.
    QObject::connect(canvas, &ZoomableCanvas::fitChosen, canvas, [fitChosen = hooks.fitChosen](PhotoFit fit) {
        if (fitChosen)
            fitChosen(fit);
    });
    page->show(canvas);
    ErrorReporter::runDetached(loadPhoto(page, canvas, context, path, hooks.fit));
    return page;
}

QWidget* vectorPage(const ScreenContext& context, const QString& path, const ViewerPageHooks& hooks, QWidget* parent)
{
    // Same frame as photoPage, but the fit hooks are left out: a vector picture has no chosen fit
    // to start from or report.
    auto* page = new SwapPage(parent);
    auto* canvas = new ZoomableCanvas(context.texts, hooks.pinch, page);
    canvas->setObjectName(QStringLiteral("viewer-canvas"));
    page->show(canvas);
    // Drawn off the event loop within its cost and a deadline; past either
    // the page offers the file to the desktop instead.
    ErrorReporter::runDetached(loadVector(page, canvas, context, path));
    return page;
}

QWidget* htmlPage(const ScreenContext& context, const QString& path, QWidget* parent)
{
    auto* view = new HtmlDocView(parent);
    // A web page reads as on the web, on white whatever the app's theme:
    // the light theme's surface, text and links.
    const AppTheme lightTheme = AppTheme::light();
    const ColorScheme& light = lightTheme.colors();
    QPalette page = view->palette();
    page.setColor(QPalette::Base, light.surface);
    page.setColor(QPalette::Text, light.onSurface);
    page.setColor(QPalette::Link, light.primary);
    view->setPalette(page);
    // Set before loadHtml starts, which reads the style sheet straight away to build the document;
    // a later change would miss that build.
    view->document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(light.primary.name(QColor::HexRgb)));
    // The link handler keeps a reference to the platform, not a copy, so the platform has to
    // outlive the view.
    Platform& platform = context.platform;
    QObject::connect(view, &QTextBrowser::anchorClicked, view,
                     [&platform](const QUrl& url) { openExternalUrl(platform, url.toString()); });
    view->setLoading();
    ErrorReporter::runDetached(loadHtml(view, context.container.core().executors(), path));
    return view;
}

QWidget* textPage(const ScreenContext& context, const QString& path, bool autoDetect, QWidget* parent)
{
    // The card is made only when the content decides whether this is text; a plain text page gets
    // a null fallback.
    auto* fallback = autoDetect ? new ViewerFallbackCard(context, path) : nullptr;
    return new TextFileView(path, autoDetect ? TextFileView::Mode::autoDetect : TextFileView::Mode::plain,
                            context.container.core().executors(), context.platform, context.texts, fallback, parent);
}

} // namespace

void openInSystem(const ScreenContext& context, const QString& path)
{
    // A file that could run is shown in its folder instead of being opened, so that a tap on
    // "Open" does not start it.
    if (isRunnableFile(path))
        context.platform.revealInFileManager(path);
    else
        context.platform.openUrl(QUrl::fromLocalFile(path));
}

ViewerFallbackCard::ViewerFallbackCard(const ScreenContext& context, const QString& path, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new ThemedIcon(AppIcons::Name::File, kFallbackIcon, &ColorScheme::onSurfaceVariant, this), 0,
                      Qt::AlignHCenter);
    column->addSpacing(12);
    auto* name = new ToneLabel(QString(), TextRole::BodyLarge, ToneLabel::Tone::Hint, this);
    FileNameText::setLabelText(*name, viewerDisplayName(path));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    column->addWidget(name);
    column->addSpacing(16);
    auto* open = new AppButton(AppButton::Kind::Filled, AppIcons::icon(AppIcons::Name::OpenExternal),
                               context.texts.fbOpen(), this);
    // Context and path are captured by value, since the click comes long after the constructor's
    // references have ended.
    connect(open, &AppButton::clicked, this, [context, path] { openInSystem(context, path); });
    column->addWidget(open, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// Shows a round button and the file's name, and for a video its poster behind them. It plays
// nothing itself: a click is passed on as playRequested.
ViewerPlayPage::ViewerPlayPage(const ScreenContext& context, const QString& path, bool video, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kCardPadding, 0, kCardPadding, 0);
    column->addStretch(1);
    auto* play = new AppIconButton(AppIcons::icon(video ? AppIcons::Name::Play : AppIcons::Name::Audio),
                                   video ? context.texts.viewerPlayVideo() : context.texts.viewerPlayAudio(), this);
    play->setFixedSize(kPlayIcon, kPlayIcon);
    connect(play, &AppIconButton::clicked, this, &ViewerPlayPage::playRequested);
    column->addWidget(play, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* name = new ToneLabel(QString(), TextRole::TitleMedium, ToneLabel::Tone::Plain, this);
    FileNameText::setLabelText(*name, viewerDisplayName(path));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    // The name stays readable over a bright poster.
    auto* shadow = new QGraphicsDropShadowEffect(name);
    shadow->setBlurRadius(kNameShadowBlur);
    shadow->setOffset(0, 0);
    shadow->setColor(viewerBackground(context.theme.theme()));
    // The label takes ownership of the effect. With no offset, the blur makes an even halo in the
    // background colour around the letters.
    name->setGraphicsEffect(shadow);
    column->addWidget(name);
    column->addStretch(1);
    if (video) {
        // Set before the task starts: if the poster is ready already, loadPoster runs through to
        // showPoster at once and clears the mark, and setting it afterwards would leave it on for
        // good.
        _posterPending = true;
        ErrorReporter::runDetached(loadPoster(this, context.container.fileManager().viewers().posters().videoThumbBytes(
                                                        QFileInfo(path).absoluteFilePath())));
    }
}

// Empty or undecodable bytes give a null image. The wait is over all the same, and paintEvent then
// draws nothing behind the button.
void ViewerPlayPage::showPoster(const QByteArray& bytes)
{
    _posterPending = false;
    _poster = QImage::fromData(bytes);
    update();
}

void ViewerPlayPage::paintEvent(QPaintEvent* /*event*/)
{
    if (_poster.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fits the whole poster in the page and centres it, leaving bars: 1920x1080 in a page of
    // 800x600 becomes 800x450, drawn at x 0 and y 75.
    const QSize size = _poster.size().scaled(this->size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), _poster);
}

QWidget* makeViewerPage(const ScreenContext& context, const QString& path, const ViewerPageHooks& hooks,
                        QWidget* parent)
{
    // The kind comes from the last path component, so folder names play no part. There is no
    // default case, which lets the compiler warn when a new kind is not handled; autoText leaves
    // the switch for the detecting text page below.
    switch (viewerPageKindOf(viewerDisplayName(path))) {
    case ViewerPageKind::svg:
        return vectorPage(context, path, hooks, parent);
    case ViewerPageKind::photo:
        return photoPage(context, path, hooks, parent);
    case ViewerPageKind::html:
        return htmlPage(context, path, parent);
    case ViewerPageKind::text:
        return textPage(context, path, false, parent);
    case ViewerPageKind::pdf:
        return new PdfPageView(path, context.texts, parent);
    case ViewerPageKind::video:
        return new ViewerPlayPage(context, path, true, parent);
    case ViewerPageKind::audio:
        return new ViewerPlayPage(context, path, false, parent);
    case ViewerPageKind::autoText:
        break;
    }
    return textPage(context, path, true, parent);
}

// Finds the canvas by the object name that photoPage and vectorPage give it, so the three strings
// must stay the same. A null page, or one without such a canvas, gives null; callers have to
// expect that, also once a failed load has put the card in the canvas's place.
ZoomableCanvas* canvasOf(QWidget* page)
{
    return page ? page->findChild<ZoomableCanvas*>(QStringLiteral("viewer-canvas")) : nullptr;
}

} // namespace orbvane
