/*
 * Shows remote files in a pager, one page at a time. MediaGalleryModel keeps the position and the
 * addresses, and each change of it leads to showState(), which updates the header, the arrows and
 * the delete button and replaces the page only when needed. Input on a page goes back to the model
 * through the callbacks set in showPage(). start() is called once everything is connected, and a
 * closed state takes the viewer off the page stack.
 */
#include "features/webdavclient/webdav_media_viewer.h"

#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/storage/routing_repository.h"
#include "features/container/app_container.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/viewers/zoomable_canvas.h"
#include "features/webdavclient/media_gallery_pages.h"
#include "features/webdavclient/remote_image_cache.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "l10n/app_localizations.h"

namespace orbvane {

// The model's precache callback borrows the raw cache pointer, so _images has to be built before
// _model and outlive its use there.
WebDavMediaViewer::WebDavMediaViewer(const ScreenContext& context, QList<WebDavMediaItem> items, int initialIndex,
                                     QMap<QString, QString> headers, bool encrypted,
                                     MediaGalleryModel::DeleteFn onDelete, QWidget* parent)
    : ViewerPagerScreen(context, parent), _images(std::make_unique<RemoteImageCache>(
                                              context.container.core().http(), context.container.core().executors())),
      _model(std::make_unique<MediaGalleryModel>(
          std::move(items), initialIndex, std::move(headers), encrypted, std::move(onDelete),
          context.container.core().routing(), context.texts,
          [images = _images.get()](const QString& address, const MediaGalleryModel::Headers& headers) {
              images->precache(address, headers);
          })),
      _delete(new AppIconButton(AppIcons::icon(AppIcons::Name::Delete), context.texts.fbDelete(), this))
{
    addBarAction(_delete);
    connect(_delete, &AppIconButton::clicked, this, [this] { _model->requestDelete(); });
    connect(_model.get(), &NotifierBase::changed, this, &WebDavMediaViewer::showState);
    showState();
    setFocus();
    ErrorReporter::runDetached(_model->start());
}

WebDavMediaViewer::~WebDavMediaViewer()
{
    // Closing the gallery ends its proxy and the transfers through it; the
    // page is going already.
    _model->disconnect(this);
    _model->close();
}

void WebDavMediaViewer::showState()
{
    const MediaGalleryView& view = _model->state();
    if (view.closed) {
        // More than one closed state may arrive, but only the first may pop; a second pop would
        // take away another page.
        if (!_popped) {
            _popped = true;
            context().pages.pop();
        }
        return;
    }
    showHeader(view.title, view.counter);
    _delete->setEnabled(!view.items.isEmpty());
    showArrows(view.ready && view.left, view.ready && view.right);
    const QString address = _model->addressOf(view.index);
    // The index alone isn't enough: after a delete, the next item can move up to the same index
    // with another address.
    if (address != _pageAddress || view.ready != _pageReady || view.index != _pageIndex) {
        // Going from a ready page 2 to page 3 gives 2. A page that replaces the spinner or stays
        // at its index gives -1.
        const int previous = _pageReady && _pageIndex != view.index ? _pageIndex : -1;
        _pageAddress = address;
        _pageReady = view.ready;
        _pageIndex = view.index;
        showPage(previous);
    } else if (ZoomableCanvas* canvas = currentPage() ? currentPage()->findChild<ZoomableCanvas*>() : nullptr;
               canvas && canvas->fit() != view.fit) {
        // Only the fit changed, so the live canvas takes it and the page isn't built again.
        canvas->setFit(view.fit);
    }
    if (view.deleteQuestion)
        askDelete(*view.deleteQuestion, [model = _model.get()](bool yes) { return model->answerDelete(yes); });
}

void WebDavMediaViewer::showPage(int previousIndex)
{
    const MediaGalleryView& view = _model->state();
    if (!view.ready) {
        // Until the model is ready a spinner stands in, with no previous index and a duration of
        // 0.
        replacePage(makeMediaSpinner(&body()), -1, view.index, 0);
        return;
    }
    MediaPageSource source;
    source.item = _model->current();
    source.address = _pageAddress;
    source.headers = _model->headers();
    source.blocked = view.blocked;
    source.fit = view.fit;
    source.pinch = [this](bool active) { _model->setPageLock(active); };
    source.fitChosen = [this](PhotoFit fit) { ErrorReporter::runDetached(_model->setFit(fit)); };
    replacePage(makeMediaPage(context(), *_images, source, &body()), previousIndex, view.index,
                MediaGalleryModel::kPageAnimationMs);
}

} // namespace orbvane
