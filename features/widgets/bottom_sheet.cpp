#include "features/widgets/bottom_sheet.h"

#include "theme/theme_scope.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace orbvane {
namespace {

constexpr int handleWidth = 32;
constexpr int handleHeight = 4;
// The handle sits in a band this high at the top of the sheet.
constexpr int handleBand = 36;
// Room under the content, so its last row does not run into the window's
// edge and look cut.
constexpr int bottomInset = 16;
constexpr double radius = 28;

} // namespace

BottomSheet::BottomSheet(QWidget* anchor, QWidget* content)
    : ModalOverlay(anchor), _content(content), _scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("bottomSheet"));
    // Content taller than the cap scrolls inside the sheet.
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setWidget(_content);
    _content->setAutoFillBackground(false);
    _scroll->installEventFilter(this);
    // Content that changes its rows (a model that answers later) resizes
    // the sheet.
    _content->installEventFilter(this);
    // Rows carried away from a resting pointer by the scroll drop their
    // hover tint (pointerIsOver), drawn again here.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, _content, qOverload<>(&QWidget::update));
}

QWidget* BottomSheet::initialFocus() const
{
    return focusProxy() != nullptr ? focusProxy() : _content->focusProxy();
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _content && event->type() == QEvent::LayoutRequest && isVisible())
        layoutPanel();
    // The scroll area would take the arrows to scroll by a line: they move
    // between the sheet's rows first, and scroll only past the last one.
    if (watched == _scroll && event->type() == QEvent::KeyPress &&
        moveFocusToward(static_cast<QKeyEvent*>(event)->key())) {
        if (QWidget* focused = QApplication::focusWidget())
            _scroll->ensureWidgetVisible(focused, 0, 0);
        return true;
    }
    return ModalOverlay::eventFilter(watched, event);
}

void BottomSheet::setMaxHeightFraction(double fraction)
{
    _maxHeightFraction = std::clamp(fraction, 0.1, 1.0);
    layoutPanel();
}

void BottomSheet::setHeightFraction(std::optional<double> fraction)
{
    _heightFraction = fraction ? std::optional(std::clamp(*fraction, 0.1, 1.0)) : std::nullopt;
    layoutPanel();
}

void BottomSheet::setDragRange(double minimum, double maximum)
{
    const double low = std::clamp(minimum, 0.1, 1.0);
    _dragRange = std::pair(low, std::clamp(maximum, low, 1.0));
}

QRect BottomSheet::restingRect() const
{
    const int w = std::min(width(), maxWidth);
    if (_heightFraction) {
        const int h = qRound(height() * *_heightFraction);
        return {(width() - w) / 2, height() - h, w, h};
    }
    const int cap = qRound(height() * _maxHeightFraction);
    const int wanted = handleBand + contentHeight(w) + bottomInset;
    const int h = std::min(wanted, cap);
    return {(width() - w) / 2, height() - h, w, h};
}

const QLayout* BottomSheet::heightForWidthLayout() const
{
    const QLayout* layout = _content->layout();
    return layout != nullptr && layout->hasHeightForWidth() ? layout : nullptr;
}

int BottomSheet::contentHeight(int width) const
{
    // Rows laid out for the width (wrapping text, tiles): as tall as the
    // layout makes them at this width. Their minimum size hint adds up their
    // heights at their own natural widths, taller than they are here.
    if (const QLayout* layout = heightForWidthLayout())
        return std::max(layout->totalHeightForWidth(width), layout->totalMinimumHeightForWidth(width));
    // The scroll area never squeezes other content below its minimum, so the
    // sheet is at least that tall: a text that runs taller than its width
    // asks for (a script with a tall fallback font) must not scroll.
    const int least = _content->minimumSizeHint().expandedTo(_content->minimumSize()).height();
    const int natural = _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
    return std::max(natural, least);
}

void BottomSheet::holdContentHeight()
{
    if (heightForWidthLayout() == nullptr)
        return;
    // The scroll area keeps the content at least at its minimum height; it
    // is the height at the width the content gets, so a content that fits
    // shows no scroll bar and no gaps between its rows.
    const QSize room = _scroll->maximumViewportSize();
    int width = room.width();
    if (contentHeight(width) > room.height())
        width -= _scroll->verticalScrollBar()->sizeHint().width();
    const int least = contentHeight(width);
    if (_content->minimumHeight() != least)
        _content->setMinimumHeight(least);
}

QRect BottomSheet::panelRect() const
{
    const QRect resting = restingRect();
    const int hidden = qRound((1 - entryProgress()) * resting.height()) + _dragOffset;
    return resting.translated(0, hidden);
}

void BottomSheet::layoutPanel()
{
    const QRect panel = panelRect();
    _scroll->setGeometry(panel.adjusted(0, handleBand, 0, -bottomInset));
    holdContentHeight();
    update();
}

void BottomSheet::paintEvent(QPaintEvent* event)
{
    ModalOverlay::paintEvent(event);
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = panelRect();
    // Rounded at the top only: the bottom runs off the window's edge.
    QPainterPath sheet;
    sheet.addRoundedRect(panel.adjusted(0, 0, 0, radius), radius, radius);
    painter.fillPath(sheet, colors.surfaceContainerLow);
    QColor handle = colors.onSurfaceVariant;
    handle.setAlphaF(0.4F);
    const QRectF handleRect(panel.center().x() - handleWidth / 2.0, panel.top() + (handleBand - handleHeight) / 2.0,
                            handleWidth, handleHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(handle);
    painter.drawRoundedRect(handleRect, handleHeight / 2.0, handleHeight / 2.0);
}

void BottomSheet::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (panelRect().contains(pos)) {
        event->accept();
        _dragStartY = pos.y();
        _dragStartFraction = _heightFraction.value_or(0);
        return;
    }
    ModalOverlay::mousePressEvent(event);
}

void BottomSheet::mouseMoveEvent(QMouseEvent* event)
{
    if (!_dragStartY) {
        return;
    }
    const int moved = qRound(event->position().y()) - *_dragStartY;
    if (_dragRange && _heightFraction && height() > 0) {
        // Up grows the sheet to the range's top; down shrinks it to the
        // range's bottom, and past that it slides out as it would dismiss.
        const auto [low, high] = *_dragRange;
        const double wanted = _dragStartFraction - double(moved) / height();
        _heightFraction = std::clamp(wanted, low, high);
        _dragOffset = wanted < low ? qRound((low - wanted) * height()) : 0;
    } else {
        _dragOffset = std::max(0, moved);
    }
    layoutPanel();
}

void BottomSheet::mouseReleaseEvent(QMouseEvent*)
{
    if (!_dragStartY) {
        return;
    }
    _dragStartY.reset();
    if (_dragOffset > restingRect().height() / 3) {
        finish();
        return;
    }
    _dragOffset = 0;
    layoutPanel();
}

QCoro::Task<QVariant> BottomSheet::present(QWidget* anchor, QWidget* content, std::optional<double> heightFraction)
{
    auto* made = new BottomSheet(anchor, content);
    made->setHeightFraction(heightFraction);
    QPointer<ModalOverlay> sheet = made;
    auto closed = ModalOverlay::openAndWait(sheet);
    co_return co_await std::move(closed);
}

} // namespace orbvane
