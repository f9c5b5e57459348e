/*
 * Lays out the black pager frame and turns raw keys, taps and drags into calls on the subclass,
 * which decides what they do. The subclass answers by calling showHeader, showArrows and
 * replacePage, and the frame places the page and the arrows inside the body. Only one page is held
 * at a time, through a QPointer that turns null if the page is deleted elsewhere. Delete questions
 * run as detached tasks that check the screen is still there after each wait.
 */
#include "features/viewers/viewer_pager_screen.h"

#include "core/diagnostics/error_reporter.h"
#include "features/screens/screen_context.h"
#include "features/viewers/viewer_palette.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/confirm_dialog.h"
#include "features/widgets/pager_arrow_button.h"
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

// The screen may close while the dialog is open; ANSWER is then not called at all, since what it
// captured may be gone with the screen.
QCoro::Task<void> answerQuestion(QPointer<ViewerPagerScreen> screen, ConfirmDialog::Texts texts,
                                 std::function<QCoro::Task<void>(bool)> answer)
{
    auto asking = ConfirmDialog::ask(screen, std::move(texts), ConfirmDialog::Kind::Destructive);
    const bool yes = co_await std::move(asking);
    if (!screen)
        co_return;
    auto answering = answer(yes);
    co_await std::move(answering);
}

} // namespace

ViewerPagerScreen::ViewerPagerScreen(const ScreenContext& context, QWidget* parent)
    : Screen(context, parent), _bar(new AppBar(QString(), this)),
      _counter(new ToneLabel(QString(), TextRole::LabelMedium, ToneLabel::Tone::Hint, this)), _body(new QWidget(this)),
      _previous(new PagerArrowButton(PagerArrowButton::Side::previous, context.texts.viewerPrevious(), _body)),
      _next(new PagerArrowButton(PagerArrowButton::Side::next, context.texts.viewerNext(), _body))
{
    // Pictures show on black whatever the app's theme.
    const AppTheme dark = AppTheme::dark();
    new ThemeScope(*this, dark);
    // Links in text and web pages read on the black page.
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
    connect(_previous, &PagerArrowButton::clicked, this, [this] { goBy(-1); });
    connect(_next, &PagerArrowButton::clicked, this, [this] { goBy(+1); });
}

ViewerPagerScreen::~ViewerPagerScreen() = default;

void ViewerPagerScreen::addBarAction(QWidget* action)
{
    _bar->addAction(action);
}

void ViewerPagerScreen::showHeader(const QString& title, const QString& counter)
{
    _bar->setTitle(title);
    setWindowTitle(title);
    _counter->setText(counter);
    _counter->setVisible(!counter.isEmpty());
}

void ViewerPagerScreen::showArrows(bool previous, bool next)
{
    _previous->setVisible(previous);
    _next->setVisible(next);
    placeArrows();
}

void ViewerPagerScreen::replacePage(QWidget* page, int fromIndex, int toIndex, int durationMs)
{
    // Deleted later, not now, because the call may come from a handler of the old page that is
    // still running.
    if (_page)
        _page->deleteLater();
    _page = page;
    if (!_page)
        return;
    _page->setGeometry(_body->rect());
    _page->show();
    // Puts the page under the arrows, which are its siblings in the body.
    _page->lower();
    // The new page slides in from the side it comes from.
    const int duration = Motion::duration(durationMs);
    // No slide for a first page (-1) or when Motion gives a duration of zero; the page then simply
    // stands at the body's origin.
    if (fromIndex >= 0 && duration > 0) {
        // From 2 to 3 in a left-to-right layout both sides are true, so direction is 1 and the
        // page starts one body width to the right. In a right-to-left layout the same step gives
        // -1 and it starts on the left. Equal indexes count as a step back.
        const int direction = (toIndex > fromIndex) == (layoutDirection() == Qt::LeftToRight) ? 1 : -1;
        auto* slide = new QPropertyAnimation(_page, "pos", _page);
        slide->setDuration(duration);
        slide->setEasingCurve(QEasingCurve::InOutCubic);
        slide->setStartValue(QPoint(direction * _body->width(), 0));
        slide->setEndValue(QPoint(0, 0));
        // The animation is a child of the page, so replacing the page in mid-slide ends it too.
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
    placeArrows();
}

void ViewerPagerScreen::placeArrows()
{
    const int y = (_body->height() - _previous->height()) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The arrows swap sides in a right-to-left layout, so "next" sits on the left there.
    QWidget* leading = rtl ? _next : _previous;
    QWidget* trailing = rtl ? _previous : _next;
    leading->move(kArrowInset, y);
    trailing->move(_body->width() - trailing->width() - kArrowInset, y);
    // Raised on each call, because a newly shown page could otherwise cover them.
    _previous->raise();
    _next->raise();
}

void ViewerPagerScreen::askDelete(const QString& question, std::function<QCoro::Task<void>(bool)> answer)
{
    // The mark stays set until ANSWER has finished as well as the dialog, so a second question
    // cannot open while the first answer is being carried out.
    if (_asking)
        return;
    _asking = true;
    auto task = answerQuestion(this, {QString(), question, context().texts.premiumCancel(), context().texts.fbDelete()},
                               std::move(answer));
    // The lambda captures nothing and takes its values as parameters: these live in the
    // coroutine's frame, while captures would die with the temporary lambda at its first wait.
    ErrorReporter::runDetached([](QPointer<ViewerPagerScreen> self, QCoro::Task<void> asking) -> QCoro::Task<void> {
        co_await std::move(asking);
        if (self)
            self->_asking = false;
    }(this, std::move(task)));
}

void ViewerPagerScreen::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    if (_page)
        _page->setGeometry(_body->rect());
    placeArrows();
}

void ViewerPagerScreen::paintEvent(QPaintEvent*)
{
    // Black under the app bar too: the pager does not show the app's
    // background.
    QPainter painter(this);
    painter.fillRect(rect(), viewerBackground(ThemeScope::of(this)));
}

void ViewerPagerScreen::keyPressEvent(QKeyEvent* event)
{
    if (!keyPressed(event->key(), event->isAutoRepeat()))
        Screen::keyPressEvent(event);
}

void ViewerPagerScreen::mousePressEvent(QMouseEvent* event)
{
    _pressAt = event->position().toPoint();
    // A press takes the focus back from a child, so that keys reach keyPressEvent again.
    setFocus();
}

void ViewerPagerScreen::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint moved = event->position().toPoint() - _pressAt;
    if (moved.manhattanLength() < QApplication::startDragDistance()) {
        tapped();
        return;
    }
    // A swipe needs at least 80 pixels sideways and no more up or down than sideways: 90 across
    // and 100 down turns nothing.
    if (pageLocked() || std::abs(moved.x()) < kSwipeDistance || std::abs(moved.x()) < std::abs(moved.y()))
        return;
    // A drag of 100 to the right goes back a page (-1) in a left-to-right layout; in a
    // right-to-left one true != true is false, so it goes forward (+1).
    const bool towardStart = moved.x() > 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    goBy(towardStart != rtl ? -1 : +1);
}

} // namespace orbvane
