/*
 * Moves keyboard focus up or down by geometry instead of tab order. The installed filter passes
 * key presses to arrowFocusNav, which finds the enclosing overlay or window, gathers its focusable
 * controls and focuses the best-scoring one. A handled press stops at the filter, so the widget
 * never receives it.
 */
#include "features/widgets/arrow_focus_nav.h"

#include "features/widgets/modal_overlay.h"

#include <QKeyEvent>
#include <QWidget>

#include <cmath>

namespace orbvane {
namespace {

// Where NODE's focus may go: its dialog's controls, else its window's.
QWidget& focusScope(QWidget& node)
{
    for (QWidget* w = &node; w; w = w->parentWidget()) {
        if (qobject_cast<ModalOverlay*>(w))
            return *w;
    }
    return *node.window();
}

class ArrowFocusNavFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType())
            return arrowFocusNav(*static_cast<QWidget*>(watched), *static_cast<QKeyEvent*>(event)) ==
                   KeyResult::handled;
        return false;
    }
};

} // namespace

QList<QWidget*> focusableControlsIn(const QWidget& scope)
{
    QList<QWidget*> controls;
    for (QWidget* w : scope.findChildren<QWidget*>()) {
        // A control with a focus proxy is skipped because its proxy is the one that takes focus;
        // listing both would offer the same target twice.
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            controls.append(w);
    }
    return controls;
}

QWidget* nearestInDirection(const QWidget& from, const QList<QWidget*>& candidates, QPointF step, const QWidget& frame)
{
    // mapTo needs the frame to be an ancestor of the control, so the start and the candidates must
    // all lie inside it.
    const QPointF origin = from.mapTo(&frame, QRectF(from.rect()).center());
    QWidget* best = nullptr;
    double bestScore = 0;
    for (QWidget* candidate : candidates) {
        const QPointF delta = candidate->mapTo(&frame, QRectF(candidate->rect()).center()) - origin;
        const double along = delta.x() * step.x() + delta.y() * step.y();
        if (candidate == &from || along <= 1)
            continue;
        // This is the sideways offset for horizontal or vertical steps only. Going down, a control
        // offset by (0, 100) scores 100 and one at (40, 40) scores 40 + 80 = 120, so the first
        // wins.
        const double across = std::abs(delta.x() * step.y() + delta.y() * step.x());
        // Straight ahead wins over nearer controls off to the side.
        const double score = along + 2 * across;
        if (best == nullptr || score < bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

KeyResult arrowFocusNav(QWidget& node, const QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress)
        return KeyResult::ignored;
    QPointF step;
    if (event.key() == Qt::Key_Down)
        step = {0, 1};
    else if (event.key() == Qt::Key_Up)
        step = {0, -1};
    else
        return KeyResult::ignored;
    QWidget& scope = focusScope(node);
    if (QWidget* next = nearestInDirection(node, focusableControlsIn(scope), step, scope))
        next->setFocus(Qt::OtherFocusReason);
    // Handled even when nothing lies that way, so at the last control the key still does not reach
    // the widget.
    return KeyResult::handled;
}

void installArrowFocusNav(QWidget& widget)
{
    widget.installEventFilter(new ArrowFocusNavFilter(&widget));
}

} // namespace orbvane
