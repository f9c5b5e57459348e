/*
 * Builds the widget for one gallery item and starts its reading. makeMediaPage returns without
 * waiting: pictures and texts begin as a spinner page and web pages as a bare HtmlDocView, which
 * detached coroutines fill when the data arrives. Those coroutines hold the widgets by QPointer
 * and test them after awaiting, since a page may be destroyed in the meantime. A blocked source
 * gets its message as a text page and starts no read.
 */
#include "features/webdavclient/media_gallery_pages.h"

#include "core/app/core_services.h"
#include "core/concurrency/executors.h"
#include "core/diagnostics/error_reporter.h"
#include "features/container/app_container.h"
#include "features/filebrowser/html_doc_view.h"
#include "features/filebrowser/linkified_text.h"
#include "features/screens/page_work.h"
#include "features/screens/platform.h"
#include "features/screens/screen_context.h"
#include "features/viewers/svg_picture.h"
#include "features/viewers/video_player_view.h"
#include "features/viewers/zoomable_canvas.h"
#include "features/webdavclient/remote_image_cache.h"
#include "features/webdavclient/remote_page_loader.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/themed_icon.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QCoroFuture>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kBrokenIcon = 96;
constexpr int kTextPadding = 16;

// A page that shows a spinner until its view is ready (page work until
// then).
class LoadingPage : public QWidget, public PageWork {
public:
    explicit LoadingPage(QWidget* parent) : QWidget(parent), _stack(new QStackedLayout(this))
    {
        // The first widget of a QStackedLayout becomes the current one, so the spinner shows until
        // show() replaces it.
        _stack->addWidget(makeMediaSpinner(this));
    }
    void show(QWidget* view)
    {
        // Adding a widget to a stack that has one does not bring it to the front, so it is made
        // current explicitly. The spinner stays in the stack, hidden.
        _stack->addWidget(view);
        _stack->setCurrentWidget(view);
        _shown = true;
    }
    bool pageWorkPending() const override { return !_shown; }

private:
    QStackedLayout* _stack;
    bool _shown = false;
};

QWidget* centred(QWidget* child, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    // Equal stretches above and below share the spare height, which holds the child in the middle.
    column->addStretch();
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch();
    child->setParent(box);
    return box;
}

// The text with the room around it that the local pager's text page has.
QWidget* textView(const ScreenContext& context, const QString& text, const QString& name, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(kTextPadding, kTextPadding, kTextPadding, kTextPadding);
    auto* view = new LinkifiedText(context.platform, box);
    view->setAccessibleName(name);
    view->setLinkifiedText(text);
    column->addWidget(view);
    return box;
}

// Context and source are taken by value because the coroutine runs on after makeMediaPage has
// returned, when references to its arguments could dangle.
QCoro::Task<void> loadText(QPointer<LoadingPage> page, ScreenContext context, MediaPageSource source)
{
    auto loading = loadRemoteText(context.container.core().http(), source.address, source.headers, context.texts);
    const RemoteText text = co_await std::move(loading);
    if (page)
        page->show(textView(context, text.text, source.item.name, page));
}

// Reads the page, prepares its document on a worker and hands the finished content to the view. A
// read that fails with a std::exception shows the view with no document.
QCoro::Task<void> loadHtml(QPointer<HtmlDocView> view, ScreenContext context, MediaPageSource source)
{
    std::optional<HtmlDocSource> page;
    try {
        auto loading =
            loadRemoteHtmlDoc(context.container.core().http(), source.address, source.headers, source.item.name);
        RemoteHtml html = co_await std::move(loading);
        page = HtmlDocSource{std::move(html.html), std::move(html.pictures)};
    } catch (const std::exception&) {
        page.reset();
    }
    if (!page) {
        if (view)
            view->showDocument(std::nullopt);
        co_return;
    }
    // The pictures decode off the event loop.
    if (!view)
        co_return;
    // The style sheet and font are copied out of the view's document here, so the worker never
    // touches the widget.
    const QString styleSheet = view->document()->defaultStyleSheet();
    const QFont font = view->document()->defaultFont();
    // The page is moved into the closure, and mutable lets it be moved on into prepareHtmlDoc
    // instead of copied.
    auto decoding = context.container.core().executors().runCpu([page = std::move(*page), styleSheet, font]() mutable {
        HtmlDocContent content = prepareHtmlDoc(std::move(page));
        buildHtmlDocument(content, styleSheet, font);
        return content;
    });
    HtmlDocContent content = co_await std::move(decoding);
    // Tested once more, because the view may have gone while the worker was busy.
    if (view)
        view->showContent(std::move(content));
}

QWidget* brokenPicture(QWidget* parent)
{
    auto* icon = new ThemedIcon(AppIcons::Name::BrokenImage, kBrokenIcon, &ColorScheme::onSurfaceVariant, nullptr);
    return centred(icon, parent);
}

// Loads the picture into the canvas, then shows the canvas or, for a null image, the broken
// picture icon. The cache and the executors are held by reference across the awaits, so both must
// outlive the read.
QCoro::Task<void> loadPicture(QPointer<LoadingPage> page, QPointer<ZoomableCanvas> canvas, RemoteImageCache& images,
                              Executors& executors, MediaPageSource source, bool vector)
{
    bool shown = false;
    if (vector) {
        auto fetching = images.bytes(source.address, source.headers);
        const QByteArray svg = co_await std::move(fetching);
        auto drawing = drawSvgDataWithin(executors, svg);
        const QImage picture = co_await std::move(drawing);
        // A vector picture is drawn to an image first and takes no fit from the source, unlike a
        // photo.
        if (canvas && !picture.isNull()) {
            canvas->setVectorPicture(picture);
            shown = true;
        }
    } else {
        auto loading = images.load(source.address, source.headers);
        const QImage image = co_await std::move(loading);
        if (canvas && !image.isNull()) {
            canvas->setPhoto(image, source.fit);
            shown = true;
        }
    }
    if (!page)
        co_return;
    // No await lies between setting shown and this line, so the canvas that was tested above is
    // still there.
    page->show(shown ? static_cast<QWidget*>(canvas.data()) : brokenPicture(page));
}

QWidget* picturePage(const ScreenContext& context, RemoteImageCache& images, const MediaPageSource& source, bool vector,
                     QWidget* parent)
{
    auto* page = new LoadingPage(parent);
    auto* canvas = new ZoomableCanvas(context.texts, source.pinch, page);
    canvas->setObjectName(QStringLiteral("gallery-canvas"));
    // The canvas is a child of the page but joins its stack only after loading. Hidden, it cannot
    // cover the spinner, and it stays hidden when the load fails.
    canvas->hide();
    // The callback is copied, since the source may be gone when a fit is chosen. It is optional,
    // and calling an empty std::function would throw.
    QObject::connect(canvas, &ZoomableCanvas::fitChosen, canvas, [fitChosen = source.fitChosen](PhotoFit fit) {
        if (fitChosen)
            fitChosen(fit);
    });
    ErrorReporter::runDetached(loadPicture(page, canvas, images, context.container.core().executors(), source, vector));
    return page;
}

} // namespace

QWidget* makeMediaSpinner(QWidget* parent)
{
    // Made without a parent, as centred() puts it into its own box.
    auto* spinner = new CircularProgress(48, 4, nullptr);
    spinner->setColorOverride(Qt::white);
    spinner->setAccessibleName(QStringLiteral("…"));
    return centred(spinner, parent);
}

QWidget* makeMediaPage(const ScreenContext& context, RemoteImageCache& images, const MediaPageSource& source,
                       QWidget* parent)
{
    // Tested before the kind, so a blocked item of whatever kind, a video included, never has its
    // address opened.
    if (source.blocked)
        return textView(context, *source.blocked, source.item.name, parent);
    switch (mediaPageKindOf(source.item)) {
    case MediaPageKind::video:
        // The player sends whatever it is given with every request it makes,
        // to any address a file names: it gets the proxy's loopback address
        // and no credential (the proxy adds them upstream). Without the
        // proxy the address is the server's, and the player refuses it.
        return new VideoPlayerView(source.address, true, context.texts, parent);
    case MediaPageKind::html: {
        auto* view = new HtmlDocView(parent);
        Platform& platform = context.platform;
        // The closure refers to the Platform and not to the context, whose reference need not last
        // beyond this call.
        QObject::connect(view, &QTextBrowser::anchorClicked, view,
                         [&platform](const QUrl& url) { openExternalUrl(platform, url.toString()); });
        ErrorReporter::runDetached(loadHtml(view, context, source));
        return view;
    }
    case MediaPageKind::text: {
        auto* page = new LoadingPage(parent);
        page->setObjectName(QStringLiteral("gallery-text"));
        ErrorReporter::runDetached(loadText(page, context, source));
        return page;
    }
    case MediaPageKind::svg:
        return picturePage(context, images, source, true, parent);
    case MediaPageKind::image:
        return picturePage(context, images, source, false, parent);
    }
    return nullptr;
}

} // namespace orbvane
