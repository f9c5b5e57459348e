#include "features/webdavclient/webdav_media_viewer.h"

#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/storage/routing_repository.h"
#include "features/providers/app_container.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/viewers/viewer_palette.h"
#include "features/viewers/zoomable_canvas.h"
#include "features/webdavclient/media_gallery_pages.h"
#include "features/webdavclient/remote_image_cache.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/confirm_dialog.h"
#include "features/widgets/tone_label.h"
#include "l10n/app_localizations.h"
#include "theme/motion.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kArrowInset = 8;
// A drag this long across the page turns it.
constexpr int kSwipeDistance = 80;

QCoro::Task<void> answerQuestion(QPointer<WebDavMediaViewer> screen, MediaGalleryModel* model, QString question,
                                 QString cancel, QString confirm)
{
    auto asking = ConfirmDialog::ask(screen, {QString(), question, cancel, confirm}, ConfirmDialog::Kind::Destructive);
    const bool yes = co_await std::move(asking);
    if (!screen)
        co_return;
    auto answering = model->answerDelete(yes);
    co_await std::move(answering);
}

} // namespace

WebDavMediaViewer::WebDavMediaViewer(const ScreenContext& context, QList<WebDavMediaItem> items, int initialIndex,
                                     QMap<QString, QString> headers, bool encrypted,
                                     MediaGalleryModel::DeleteFn onDelete, QWidget* parent)
    : Screen(context, parent), _images(std::make_unique<RemoteImageCache>(context.container.core().http(),
                                                                          context.container.core().executors())),
      _model(std::make_unique<MediaGalleryModel>(
          std::move(items), initialIndex, std::move(headers), encrypted, std::move(onDelete),
          context.container.core().routing(), context.texts,
          [images = _images.get()](const QString& address, const MediaGalleryModel::Headers& headers) {
              images->precache(address, headers);
          })),
      _bar(new AppBar(QString(), this)),
      _counter(new ToneLabel(QString(), TextRole::LabelMedium, ToneLabel::Tone::Hint, this)),
      _delete(new AppIconButton(AppIcons::icon(AppIcons::Name::Delete), context.texts.fbDelete(), this)),
      _body(new QWidget(this)),
      _left(new AppIconButton(AppIcons::icon(AppIcons::Name::ChevronLeft), context.texts.viewerPrevious(), _body)),
      _right(new AppIconButton(AppIcons::icon(AppIcons::Name::ChevronRight), context.texts.viewerNext(), _body))
{
    // Pictures show on black whatever the app's theme.
    const AppTheme dark = AppTheme::dark();
    new ThemeScope(*this, dark);
    QPalette links = palette();
    links.setColor(QPalette::Link, dark.colors().primary);
    setPalette(links);
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_bar);
    column->addWidget(_body, 1);
    _bar->addAction(_counter);
    _bar->addAction(_delete);
    _left->setMirroredInRightToLeft(true);
    _right->setMirroredInRightToLeft(true);

    connect(_delete, &AppIconButton::clicked, this, [this] { _model->requestDelete(); });
    connect(_left, &AppIconButton::clicked, this, [this] { _model->go(-1); });
    connect(_right, &AppIconButton::clicked, this, [this] { _model->go(+1); });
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
        if (!_popped) {
            _popped = true;
            context().pages.pop();
        }
        return;
    }
    _bar->setTitle(view.title);
    setWindowTitle(view.title);
    _counter->setText(view.counter);
    _counter->setVisible(!view.counter.isEmpty());
    _delete->setEnabled(!view.items.isEmpty());
    _left->setVisible(view.ready && view.left);
    _right->setVisible(view.ready && view.right);
    const QString address = _model->addressOf(view.index);
    if (address != _pageAddress || view.ready != _pageReady || view.index != _pageIndex) {
        const int previous = _pageReady ? _pageIndex : -1;
        _pageAddress = address;
        _pageReady = view.ready;
        _pageIndex = view.index;
        showPage(previous);
    } else if (ZoomableCanvas* canvas = _page ? _page->findChild<ZoomableCanvas*>() : nullptr;
               canvas && canvas->fit() != view.fit) {
        canvas->setFit(view.fit);
    }
    if (view.deleteQuestion && !_asking)
        askDelete(*view.deleteQuestion);
    placeArrows();
}

void WebDavMediaViewer::showPage(int previousIndex)
{
    if (_page)
        _page->deleteLater();
    _page = nullptr;
    const MediaGalleryView& view = _model->state();
    if (!view.ready) {
        _page = makeMediaSpinner(_body);
    } else {
        MediaPageSource source;
        source.item = _model->current();
        source.address = _pageAddress;
        source.headers = _model->headers();
        source.blocked = view.blocked;
        source.fit = view.fit;
        source.pinch = [this](bool active) { _model->setPageLock(active); };
        source.fitChosen = [this](PhotoFit fit) { ErrorReporter::runDetached(_model->setFit(fit)); };
        _page = makeMediaPage(context(), *_images, source, _body);
    }
    _page->setGeometry(_body->rect());
    _page->show();
    _page->lower();
    const int duration = Motion::duration(MediaGalleryModel::kPageAnimationMs);
    if (previousIndex >= 0 && previousIndex != view.index && duration > 0) {
        const int direction = (view.index > previousIndex) == (layoutDirection() == Qt::LeftToRight) ? 1 : -1;
        auto* slide = new QPropertyAnimation(_page, "pos", _page);
        slide->setDuration(duration);
        slide->setEasingCurve(QEasingCurve::InOutCubic);
        slide->setStartValue(QPoint(direction * _body->width(), 0));
        slide->setEndValue(QPoint(0, 0));
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void WebDavMediaViewer::placeArrows()
{
    const int y = (_body->height() - _left->height()) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QWidget* leading = rtl ? _right : _left;
    QWidget* trailing = rtl ? _left : _right;
    leading->move(kArrowInset, y);
    trailing->move(_body->width() - trailing->width() - kArrowInset, y);
    _left->raise();
    _right->raise();
}

void WebDavMediaViewer::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    if (_page)
        _page->setGeometry(_body->rect());
    placeArrows();
}

void WebDavMediaViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), viewerBackground(ThemeScope::of(this)));
}

void WebDavMediaViewer::askDelete(const QString& question)
{
    _asking = true;
    auto task =
        answerQuestion(this, _model.get(), question, context().texts.premiumCancel(), context().texts.fbDelete());
    ErrorReporter::runDetached([](QPointer<WebDavMediaViewer> self, QCoro::Task<void> asking) -> QCoro::Task<void> {
        co_await std::move(asking);
        if (self)
            self->_asking = false;
    }(this, std::move(task)));
}

void WebDavMediaViewer::keyPressEvent(QKeyEvent* event)
{
    if (!_model->key(event->key(), event->isAutoRepeat()))
        Screen::keyPressEvent(event);
}

void WebDavMediaViewer::mousePressEvent(QMouseEvent* event)
{
    _pressAt = event->position().toPoint();
    setFocus();
}

void WebDavMediaViewer::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint moved = event->position().toPoint() - _pressAt;
    if (moved.manhattanLength() < QApplication::startDragDistance()) {
        _model->tap();
        return;
    }
    if (_model->state().pageLock || std::abs(moved.x()) < kSwipeDistance || std::abs(moved.x()) < std::abs(moved.y()))
        return;
    const bool towardStart = moved.x() > 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    _model->go(towardStart != rtl ? -1 : +1);
}

} // namespace orbvane
