#include "features/widgets/scrolling_header_frame.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace orbvane {

ScrollingHeaderFrame::ScrollingHeaderFrame(QWidget* header, QWidget* body, QAbstractScrollArea* list, QWidget* parent)
    : QWidget(parent), _header(header), _body(body), _list(list)
{
    setObjectName(QStringLiteral("scrollingHeaderFrame"));
    // The header first, so Tab reaches it before the list.
    _header->setParent(this);
    _body->setParent(this);
    _header->show();
    _body->show();
    _listValue = _list->verticalScrollBar()->value();
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ScrollingHeaderFrame::listScrolled);
    _list->viewport()->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

int ScrollingHeaderFrame::headerHeight() const
{
    if (_header->isHidden())
        return 0;
    const int w = std::max(1, width());
    const int wanted = _header->hasHeightForWidth() ? _header->heightForWidth(w) : _header->sizeHint().height();
    return std::clamp(std::max(wanted, _header->minimumSizeHint().height()), _header->minimumHeight(),
                      _header->maximumHeight());
}

QSize ScrollingHeaderFrame::sizeHint() const
{
    const QSize body = _body->sizeHint();
    return {std::max(_header->sizeHint().width(), body.width()), headerHeight() + body.height()};
}

QSize ScrollingHeaderFrame::minimumSizeHint() const
{
    // The header scrolls away, so it asks for no height of its own; folded
    // away, it asks for no width either.
    const int header = _header->isHidden() ? 0 : _header->minimumSizeHint().width();
    return {std::max(header, _body->minimumSizeHint().width()), _body->minimumSizeHint().height()};
}

void ScrollingHeaderFrame::scrollPage(int pixels)
{
    QScrollBar* bar = _list->verticalScrollBar();
    _adjusting = true;
    if (pixels > 0) {
        const int header = std::min(pixels, headerHeight() - _offset);
        setOffset(_offset + header);
        bar->setValue(bar->value() + pixels - header);
    } else if (pixels < 0) {
        const int list = std::min(-pixels, bar->value() - bar->minimum());
        bar->setValue(bar->value() - list);
        setOffset(_offset - (-pixels - list));
    }
    _listValue = bar->value();
    _adjusting = false;
}

void ScrollingHeaderFrame::revealHeader()
{
    setOffset(0);
}

void ScrollingHeaderFrame::listScrolled(int value)
{
    const int moved = value - _listValue;
    _listValue = value;
    if (_adjusting)
        return;
    QScrollBar* bar = _list->verticalScrollBar();
    if (moved > 0 && _offset < headerHeight()) {
        // The page moves as one: the header goes first, and the list gives
        // back what the header took, so what was on screen stays in place.
        const int header = std::min(moved, headerHeight() - _offset);
        _adjusting = true;
        setOffset(_offset + header);
        bar->setValue(value - header);
        _listValue = bar->value();
        _adjusting = false;
    } else if (moved < 0 && value == bar->minimum() && !_wheeling) {
        // Home, Page Up or the scroll bar at the top: the page's top.
        setOffset(0);
    }
}

void ScrollingHeaderFrame::focusMoved(QWidget* now)
{
    if (now == nullptr || _offset == 0 || !_header->isAncestorOf(now))
        return;
    const int top = now->mapTo(_header, QPoint(0, 0)).y();
    if (top < _offset)
        setOffset(top);
}

void ScrollingHeaderFrame::setOffset(int offset)
{
    const int clamped = std::clamp(offset, 0, headerHeight());
    if (clamped == _offset)
        return;
    _offset = clamped;
    place();
}

void ScrollingHeaderFrame::place()
{
    const int header = headerHeight();
    _offset = std::clamp(_offset, 0, header);
    const int shown = header - _offset;
    _header->setGeometry(0, -_offset, width(), header);
    _body->setGeometry(0, shown, width(), std::max(0, height() - shown));
}

int ScrollingHeaderFrame::wheelPixels(const QWheelEvent& event) const
{
    if (!event.pixelDelta().isNull())
        return -event.pixelDelta().y();
    // As many lines of the app's text as the desktop scrolls a notch.
    const int line = fontMetrics().height();
    return -event.angleDelta().y() * QApplication::wheelScrollLines() * line / QWheelEvent::DefaultDeltasPerStep;
}

bool ScrollingHeaderFrame::event(QEvent* event)
{
    // The header grew or shrank (a block shown, a card folded).
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(event);
}

bool ScrollingHeaderFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _list->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QScrollBar* bar = _list->verticalScrollBar();
        const int pixels = wheelPixels(*wheel);
        if (pixels < 0 && bar->value() == bar->minimum() && _offset > 0) {
            scrollPage(pixels);
            return true;
        }
        // The list scrolls itself; reaching its top this way leaves the
        // header to the next turn up.
        _wheeling = true;
        QMetaObject::invokeMethod(
            this, [this] { _wheeling = false; }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void ScrollingHeaderFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ScrollingHeaderFrame::wheelEvent(QWheelEvent* event)
{
    // A turn over the header that none of its controls took.
    scrollPage(wheelPixels(*event));
    event->accept();
}

} // namespace orbvane
