/*
 * Lays a modal layer over the anchor's window, keeps keyboard focus inside it and reports a single
 * result. open() notes the focused widget, covers the window and starts the entry animation, whose
 * progress drives both the subclass's layoutPanel() and the scrim's alpha. The layer takes presses
 * and keys until finish() or the destructor emits finished(), with _finished holding that to one
 * signal. openAndWait() turns the signal into a coroutine result.
 */
#include "features/widgets/modal_overlay.h"

#include <algorithm>

#include "features/widgets/arrow_focus_nav.h"
#include "features/widgets/kit_accessibility.h"
#include "theme/motion.h"
#include "theme/theme_scope.h"

#include <QAccessible>
#include <QApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QVariantAnimation>

namespace orbvane {

ModalOverlay::ModalOverlay(QWidget* anchor) : QWidget(anchor->window()), _entry(new QVariantAnimation(this))
{
    KitAccessibility::install();
    hide();
    setFocusPolicy(Qt::NoFocus);
    parentWidget()->installEventFilter(this);
    _entry->setStartValue(0.0);
    _entry->setEndValue(1.0);
    _entry->setEasingCurve(QEasingCurve::OutCubic);
    connect(_entry, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _progress = value.toDouble();
        layoutPanel();
        update();
    });
}

// Destruction without finish(), as when the window goes first, still sends an empty result. After
// finish() the flag is already set and nothing more is sent.
ModalOverlay::~ModalOverlay()
{
    if (!_finished) {
        _finished = true;
        emit finished(QVariant());
    }
}

void ModalOverlay::open()
{
    // Read before anything here moves the focus, since finish() gives it back to this widget.
    _previousFocus = QApplication::focusWidget();
    setGeometry(parentWidget()->rect());
    show();
    raise();
    const int duration = Motion::duration(Motion::mediumMs);
    // With a zero duration the animation does not run, so the progress must start at its end
    // value; at 0 the scrim would stay transparent and a card from placeCentred() would sit 24
    // pixels low.
    _progress = duration == 0 ? 1.0 : 0.0;
    layoutPanel();
    if (duration > 0) {
        _entry->setDuration(duration);
        _entry->start();
    }
    QAccessibleEvent started(this, QAccessible::DialogStart);
    QAccessible::updateAccessibility(&started);
    if (QWidget* first = initialFocus()) {
        first->setFocus(Qt::OtherFocusReason);
    } else {
        focusNextPrevChild(true);
    }
}

void ModalOverlay::finish(const QVariant& result)
{
    if (_finished) {
        return;
    }
    // Set before the steps that can run other code, so a nested finish() returns above and the
    // result goes out once.
    _finished = true;
    QAccessibleEvent ended(this, QAccessible::DialogEnd);
    QAccessible::updateAccessibility(&ended);
    hide();
    if (_previousFocus) {
        _previousFocus->setFocus(Qt::OtherFocusReason);
    }
    emit finished(result);
    // Deferred because finish() can be running inside this overlay's own mouse or key handler.
    deleteLater();
}

QCoro::Task<QVariant> ModalOverlay::openAndWait(QPointer<ModalOverlay> overlay)
{
    if (!overlay || overlay->isFinished()) {
        co_return QVariant();
    }
    // A promise rather than an await on the signal: the signal also comes
    // from the destructor, where an awaited signal would never resume.
    auto promise = std::make_shared<QPromise<QVariant>>();
    QFuture<QVariant> ended = promise->future();
    promise->start();
    // Connected before open(), so an overlay that ends while opening still completes the future.
    // The lambda shares ownership of the promise, which lives at least as long as the connection.
    QObject::connect(overlay.data(), &ModalOverlay::finished, [promise](const QVariant& result) {
        promise->addResult(result);
        promise->finish();
    });
    overlay->open();
    const QVariant result = co_await ended;
    co_return result;
}

QCoro::Task<> ModalOverlay::openUntilClosed(QPointer<ModalOverlay> overlay)
{
    auto closed = openAndWait(std::move(overlay));
    co_await std::move(closed);
}

void ModalOverlay::placeCentred(QWidget& card, int margin, int minWidth, int maxWidth)
{
    // The lower bound gives way when the overlay is narrower than minWidth. With margin 24 and
    // limits 280 to 560, an overlay 1000 wide gives 560, 300 gives 280 and 200 gives 200.
    // std::clamp needs maxWidth to be no less than that lower bound.
    const int width = std::clamp(this->width() - 2 * margin, std::min(minWidth, this->width()), maxWidth);
    // A card whose height does not depend on its width reports -1 here, and its size hint is used.
    const int wanted = card.heightForWidth(width) > 0 ? card.heightForWidth(width) : card.sizeHint().height();
    QRect panel(0, 0, width, std::min(wanted, height() - 2 * margin));
    panel.moveCenter(rect().center());
    panel.translate(0, qRound((1 - entryProgress()) * 24));
    card.setGeometry(panel);
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void ModalOverlay::paintEvent(QPaintEvent*)
{
    if (_scrimOpacity <= 0) {
        return;
    }
    QColor scrim = ThemeScope::of(this).colors().scrim;
    scrim.setAlphaF(static_cast<float>(_scrimOpacity * _progress));
    QPainter(this).fillRect(rect(), scrim);
}

void ModalOverlay::mousePressEvent(QMouseEvent* event)
{
    // Every press lands here rather than on the views underneath.
    event->accept();
    if (_dismissible && !panelRect().contains(event->position().toPoint())) {
        finish();
    }
}

void ModalOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && _dismissible) {
        finish();
        return;
    }
    moveFocusToward(event->key());
    // Keys the overlay's controls left alone stop here: the page below
    // does not see them.
    event->accept();
}

QList<QWidget*> ModalOverlay::focusableControls() const
{
    QList<QWidget*> chain;
    // The focus chain is a ring through the whole window, so the walk ends on coming back to the
    // overlay and keeps only its descendants.
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            chain.append(w);
        }
    }
    return chain;
}

bool ModalOverlay::moveFocusToward(int key)
{
    QPointF step;
    switch (key) {
    case Qt::Key_Up:
        step = {0, -1};
        break;
    case Qt::Key_Down:
        step = {0, 1};
        break;
    case Qt::Key_Left:
        step = {-1, 0};
        break;
    case Qt::Key_Right:
        step = {1, 0};
        break;
    default:
        return false;
    }
    const QWidget* from = QApplication::focusWidget();
    if (from == nullptr || !isAncestorOf(from)) {
        return false;
    }
    QWidget* best = nearestInDirection(*from, focusableControls(), step, *this);
    if (best == nullptr) {
        return false;
    }
    best->setFocus(Qt::OtherFocusReason);
    return true;
}

bool ModalOverlay::focusNextPrevChild(bool next)
{
    // Tab cycles through the overlay's own controls only.
    const QList<QWidget*> chain = focusableControls();
    if (chain.isEmpty()) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype step = next ? 1 : -1;
    // Focus outside the chain enters at the first control, or at the last going backwards. Adding
    // the size keeps the remainder from being negative: with three controls, back from 0 gives (0
    // - 1 + 3) % 3 = 2, and forward from 2 gives 6 % 3 = 0.
    const qsizetype target = at < 0 ? (next ? 0 : chain.size() - 1) : (at + step + chain.size()) % chain.size();
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace orbvane
