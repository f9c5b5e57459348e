/*
 * Shows a PDF in a QPdfView and follows its zoom, its rendered pages and its pixel cost. The
 * constructor loads the document and sets _failed, which tells later calls whether there are pages
 * to work on. Resizes and wheel turns reach eventFilter, which goes on to applyZoom and from there
 * to keepPagesWithinBudget. Page numbers from the renderer gather in _rendered, and
 * pageWorkPending compares that set with the pages in sight.
 */
#include "features/viewers/pdf_page_view.h"

#include "features/viewers/pdf_page_model.h"
#include "features/viewers/viewer_palette.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/icon_painter.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace orbvane {
namespace {

// Serves as the gap between pages and as the margin around them; applyZoom takes it off twice to
// get the fitted width.
constexpr int kPageGap = 10;
constexpr int kFailureIcon = 64;
// A turn down divides by the same step, so one up and one down cancel out away from the zoom
// limits.
constexpr double kWheelStep = 1.15;

} // namespace

PdfPageView::PdfPageView(const QString& path, const AppLocalizations& texts, QWidget* parent)
    : QWidget(parent), _document(new QPdfDocument(this)), _view(new QPdfView(this))
{
    setAccessibleName(texts.viewerPdfDocument());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_view);
    _view->setPageMode(QPdfView::PageMode::MultiPage);
    _view->setPageSpacing(kPageGap);
    _view->setDocumentMargins(QMargins(kPageGap, kPageGap, kPageGap, kPageGap));
    _view->setAccessibleName(texts.viewerPdfDocument());
    // Wheel and resize events of the scrolled area arrive at the viewport, not at the view, so the
    // filter has to sit there.
    _view->viewport()->installEventFilter(this);
    // The view renders on a worker of its own renderer; what came back is
    // what it shows.
    if (auto* renderer = _view->findChild<QPdfPageRenderer*>())
        connect(renderer, &QPdfPageRenderer::pageRendered, this, [this](int page) { _rendered.insert(page); });
    // It drops them when the zoom changes.
    connect(_view, &QPdfView::zoomModeChanged, this, [this] { _rendered.clear(); });
    connect(_view, &QPdfView::zoomFactorChanged, this, [this] { _rendered.clear(); });
    const PdfOpenResult opened = loadPdfDocument(*_document, path);
    // A document that loads but has no pages counts as failed too, so later code can ask for page
    // 0.
    _failed = opened.error.has_value() || opened.pages == 0;
    _view->setVisible(!_failed);
    if (!_failed)
        _view->setDocument(_document);
    applyZoom();
}

int PdfPageView::pageCount() const
{
    return _failed ? 0 : _document->pageCount();
}

bool PdfPageView::pageWorkPending() const
{
    if (_failed)
        return false;
    // Only a document still loading counts as pending; in other states no page will come, and
    // waiting would not end.
    if (_document->status() != QPdfDocument::Status::Ready)
        return _document->status() == QPdfDocument::Status::Loading;
    // The pages stacked as the view lays them out, from the top margin
    // down; those within the viewport must have been rendered.
    const QSize port = _view->viewport()->size();
    const QMargins margins = _view->documentMargins();
    const int width = port.width() - margins.left() - margins.right();
    if (width <= 0 || port.height() <= 0)
        return false;
    const double top = _view->verticalScrollBar()->value();
    const double bottom = top + port.height();
    double y = margins.top();
    // With margins and spacing of 10 and a viewport 620 wide and 800 tall, a page of 600 x 800
    // points is 800 pixels tall when fitted. Page 0 spans 10 to 810 and page 1 starts at 820, so
    // at scroll 0 only page 0 is waited for.
    for (int page = 0; page < _document->pageCount() && y < bottom - 1; ++page) {
        const QSizeF points = _document->pagePointSize(page);
        const double height = _view->zoomMode() == QPdfView::ZoomMode::FitToWidth
                                  ? (points.width() > 0 ? points.height() * width / points.width() : 0.0)
                                  : points.height() * logicalDpiY() / 72.0 * _view->zoomFactor();
        // A page that shows by one pixel or less at either edge is not waited for, which absorbs
        // rounding between this sum and the view's own layout.
        if (y + height > top + 1 && !_rendered.contains(page))
            return true;
        y += height + _view->pageSpacing();
    }
    return false;
}

void PdfPageView::applyZoom()
{
    if (_zoom <= kPdfMinZoom) {
        _view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    } else {
        // FitToWidth at 1; past it the page grows from that width.
        const QSizeF page = _document->pagePointSize(0);
        // Pixels per point at which the first page fills the viewport between its margins. A page
        // without a width falls back to 1 rather than dividing by zero.
        const double fitted = page.width() > 0 ? (_view->viewport()->width() - 2.0 * kPageGap) / page.width() : 1.0;
        _view->setZoomMode(QPdfView::ZoomMode::Custom);
        // The view's factor 1 means logicalDpi / 72 pixels a point, so that part is divided out.
        // With a viewport 820 wide, a page 400 points wide and 96 dpi, fitted is 2, and zoom 1.5
        // gives 2 * 1.5 * 72 / 96 = 2.25. The floor keeps the factor positive when the viewport is
        // narrower than its margins.
        _view->setZoomFactor(std::max(0.01, fitted * _zoom * 72.0 / logicalDpiX()));
    }
    // Must come after the mode and factor are set, because the page sizes are measured from them.
    keepPagesWithinBudget();
}

double PdfPageView::pixelsPerPoint() const
{
    // Counts device pixels at view factor 1: 96 dpi on a screen with ratio 2 gives 96 / 72 * 2,
    // about 2.67.
    return logicalDpiY() / 72.0 * devicePixelRatioF();
}

qint64 PdfPageView::largestPagePixels() const
{
    if (_failed)
        return 0;
    const QMargins margins = _view->documentMargins();
    const double width = _view->viewport()->width() - margins.left() - margins.right();
    const double perPoint = pixelsPerPoint();
    double largest = 0;
    for (int page = 0; page < _document->pageCount(); ++page) {
        const QSizeF points = _document->pagePointSize(page);
        if (points.width() <= 0 || points.height() <= 0)
            continue;
        // As the view lays a page out: fitted to the width, or the factor.
        const double scale = _view->zoomMode() == QPdfView::ZoomMode::FitToWidth
                                 ? width / points.width() * devicePixelRatioF()
                                 : perPoint * _view->zoomFactor();
        largest = std::max(largest, points.width() * scale * points.height() * scale);
    }
    // The limit keeps the conversion to qint64 in range for absurdly large pages.
    return qint64(std::min(largest, 1e18));
}

void PdfPageView::keepPagesWithinBudget()
{
    // Even the fitted width can pass the budget: a page of 100 x 20000 points fitted to 1000
    // pixels would be 1000 x 200000, or 200 million pixels.
    if (largestPagePixels() <= kPdfPagePixels)
        return;
    double cap = kPdfMaxZoom;
    // One factor serves the whole document, so the page with the lowest cap decides.
    for (int page = 0; page < _document->pageCount(); ++page)
        cap = std::min(cap, pdfZoomCap(_document->pagePointSize(page), pixelsPerPoint()));
    _view->setZoomMode(QPdfView::ZoomMode::Custom);
    _view->setZoomFactor(cap);
}

bool PdfPageView::eventFilter(QObject* watched, QEvent* event)
{
    // A new width lays the fitted pages out again: the view renders them
    // anew.
    if (event->type() == QEvent::Resize && _zoom <= kPdfMinZoom && !_failed) {
        // Fitting to a new width leaves the zoom mode as it was, so no zoom signal would empty the
        // set. applyZoom also tries the fitted width again after an earlier cut by the budget.
        _rendered.clear();
        applyZoom();
    }
    if (event->type() != QEvent::Wheel)
        return QWidget::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Control with the wheel zooms; the wheel alone scrolls the pages.
    if (!(wheel->modifiers() & Qt::ControlModifier) || _failed)
        return false;
    const double factor = wheel->angleDelta().y() > 0 ? kWheelStep : 1.0 / kWheelStep;
    // From 1.0 two steps up give 1.3225; a step down from 1.0 stays at 1.0.
    _zoom = std::clamp(_zoom * factor, kPdfMinZoom, kPdfMaxZoom);
    applyZoom();
    // Taking the event keeps the view from scrolling on the same turn of the wheel.
    return true;
}

void PdfPageView::paintEvent(QPaintEvent*)
{
    // The view covers this widget except after a failure, when the constructor has hidden it.
    if (!_failed)
        return;
    QPainter painter(this);
    const QRect icon(width() / 2 - kFailureIcon / 2, height() / 2 - kFailureIcon / 2, kFailureIcon, kFailureIcon);
    IconPainter::paint(painter, AppIcons::icon(AppIcons::Name::Pdf), icon,
                       viewerForeground(ThemeScope::of(this), 0.38));
}

} // namespace orbvane
