/*
 * Draws a round floating button and turns Qt's mouse events into its actions. Left-button events
 * go to OverlayPress, which decides between click, drag and hold; releaseAt() and onHold() then
 * flash the disc and run the matching action. The right button bypasses it and opens the menu on
 * release. Colour, badge and recording state are only stored by the setters and take effect at the
 * next paint, while the recording state also steers the press protocol.
 */
#include "runner/overlays/round_overlay_button.h"

#include "runner/overlays/overlay_environment.h"
#include "runner/overlays/overlay_pos.h"
#include "runner/overlays/x11_desktop.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace orbvane {
namespace {

const QColor kRecordingRed = QColor::fromRgbF(0.898F, 0.224F, 0.208F);

} // namespace

RoundOverlayButton::RoundOverlayButton(const OverlayEnvironment& environment, const QString& identifier, int holdMs)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      _environment(environment), _flash(*environment.timers), _press(*environment.timers, holdMs, [this] { onHold(); })
{
    // The identifier doubles as the key of the stored place, so it must stay the same for a slot
    // between runs.
    setObjectName(identifier);
    setWindowTitle(identifier);
    setAccessibleName(identifier);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kSide, kSide);
}

RoundOverlayButton::~RoundOverlayButton() = default;

void RoundOverlayButton::setBadge(std::optional<QString> badge)
{
    _badge = std::move(badge);
    update();
}

void RoundOverlayButton::setDiscColour(const QColor& colour)
{
    _disc = colour;
    update();
}

void RoundOverlayButton::setRecording(bool recording)
{
    _recording = recording;
    update();
}

void RoundOverlayButton::showAt(QPoint origin)
{
    move(origin);
    // winId() makes Qt create the native window, so it already exists when setSticky() runs ahead
    // of show().
    if (!testAttribute(Qt::WA_WState_Created))
        winId();
    X11Desktop::setSticky(*this);
    show();
    raise();
}

void RoundOverlayButton::flashPress()
{
    QPointer<RoundOverlayButton> self(this);
    _flash.fire([self] {
        if (self)
            self->update();
    });
}

void RoundOverlayButton::run(const std::function<void()>& action)
{
    // The action may drop this very button; dropPanel() deletes it later through the event loop,
    // so it survives until the action returns.
    if (action)
        action();
}

void RoundOverlayButton::onHold()
{
    flashPress();
    // The VPN and remote-access buttons hold to open their menu.
    run(_actions.onLongPress ? _actions.onLongPress : _actions.onMenu);
}

void RoundOverlayButton::pressAt(QPointF screen)
{
    // The recording state is read here and again at release, so a change in the middle of a press
    // counts for the release.
    _press.press(screen, _recording);
}

void RoundOverlayButton::dragTo(QPointF screen)
{
    const QPointF movement = _press.move(screen);
    // Nothing is clamped during the drag; the host clamps the stored place when it next creates
    // the panel.
    if (!movement.isNull())
        move(pos() + movement.toPoint());
}

void RoundOverlayButton::releaseAt(int clickCount)
{
    switch (_press.release(clickCount, _recording)) {
    case OverlayPress::Release::nothing:
        return;
    case OverlayPress::Release::dragEnd:
        OverlayPos::save(this, *_environment.defaults);
        return;
    case OverlayPress::Release::tap:
        flashPress();
        run(_actions.onTap);
        return;
    case OverlayPress::Release::doubleTap:
        flashPress();
        // Buttons without a double-tap action take it as a click.
        run(_actions.onDoubleTap ? _actions.onDoubleTap : _actions.onTap);
        return;
    case OverlayPress::Release::longPress:
        flashPress();
        // Unlike onHold(), this does not fall back to the menu: without a long-press action the
        // button only flashes.
        run(_actions.onLongPress);
        return;
    }
}

void RoundOverlayButton::rightRelease()
{
    if (!_actions.onMenu)
        return;
    flashPress();
    run(_actions.onMenu);
}

QRectF RoundOverlayButton::discRect() const
{
    // A side of 40 gives a disc of 36 px; during a flash 5 % (1.8 px) goes from each edge, which
    // leaves 32.4 px.
    QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (_flash.active()) {
        const qreal inset = r.width() * PressFlash::kInset;
        r.adjust(inset, inset, -inset, -inset);
    }
    return r;
}

void RoundOverlayButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = discRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(_recording ? kRecordingRed : _disc);
    painter.drawEllipse(r);
    painter.setBrush(Qt::NoBrush);
    QColor ring(Qt::white);
    ring.setAlphaF(0.92F);
    painter.setPen(QPen(ring, 1));
    // A pen is centred on its path, so moving in by half its 1 px width keeps the ring inside the
    // disc.
    painter.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    drawGlyph(painter, r);
    if (!_badge)
        return;
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(10);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // For text 6 x 12 px on a disc whose right and bottom edges are at 38, the oval spans 25 to 37
    // across and 23 to 37 down: 3 px of room at each side, 1 px above and below.
    const qreal textWidth = metrics.horizontalAdvance(*_badge);
    const qreal textHeight = metrics.height();
    // The lower right of the disc.
    const QRectF oval(r.right() - textWidth - 7, r.bottom() - 1 - (textHeight + 2), textWidth + 6, textHeight + 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.8F));
    painter.drawEllipse(oval);
    painter.setPen(Qt::white);
    painter.drawText(oval, Qt::AlignCenter, *_badge);
}

void RoundOverlayButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressAt(event->globalPosition());
    event->accept();
}

void RoundOverlayButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Qt sends this event in place of the second press, so the press must be started here too.
        // The first click's release has already been handled with a count of 1.
        pressAt(event->globalPosition());
        _clickCount = 2;
    }
    event->accept();
}

void RoundOverlayButton::mouseMoveEvent(QMouseEvent* event)
{
    // For a move, button() names no button; the held ones are in buttons().
    if (event->buttons() & Qt::LeftButton)
        dragTo(event->globalPosition());
    event->accept();
}

void RoundOverlayButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::RightButton) {
        rightRelease();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Qt reports the second press of a double click as its own event;
    // the release that follows it is the double click's.
    const int clicks = _clickCount;
    // Reset before the action runs, so a release handled while it is still running counts as a
    // single click.
    _clickCount = 1;
    releaseAt(clicks);
}

} // namespace orbvane
