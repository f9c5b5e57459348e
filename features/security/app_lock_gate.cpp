/*
 * Decides what the window shows: the app's content, or a blocked background holding a progress,
 * failure or lock page. A change in the controller runs showState, which maps the controller's
 * state to one Page, and showPage then switches the stacks, builds or discards the lock screen and
 * carries the keyboard focus across. In the other direction, input events, window visibility and
 * application state flow into the activity watch. The gate keeps no lock flag of its own; _page
 * only remembers the last page, so that showPage can tell entering the content from leaving it.
 */
#include "features/security/app_lock_gate.h"

#include "core/diagnostics/error_reporter.h"
#include "features/security/app_lock_activity_watch.h"
#include "features/security/app_lock_controller.h"
#include "features/security/app_lock_screen.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/modal_overlay.h"
#include "features/widgets/themed_icon.h"
#include "theme/green_background.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QLabel>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace orbvane {
namespace {

constexpr int kLoadFailedColumnMaxWidth = 360;
constexpr int kLoadFailedIconSize = 48;

// Mouse moves and releases fall to the default and do not count, so a pointer that merely drifts
// over the window is no activity.
bool isUserInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
        return true;
    default:
        return false;
    }
}

} // namespace

// Members are initialised in the order the header declares them, and both page builders run in
// this list, so what they use must be declared before _loading and _loadFailed.
AppLockGate::AppLockGate(AppLockController& controller, TimerSource& timers, const AppLocalizations& texts,
                         QWidget* parent)
    : QWidget(parent), _controller(controller), _texts(texts), _timers(timers),
      _activity(std::make_unique<AppLockActivityWatch>(controller, timers)), _stack(new QStackedLayout(this)),
      _blocked(new GreenBackground(this)), _blockedPages(new QStackedWidget), _loading(buildLoadingPage()),
      _loadFailed(buildLoadFailedPage())
{
    setObjectName(QStringLiteral("appLockGate"));
    _blocked->setObjectName(QStringLiteral("appLockBackground"));
    _stack->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_blocked);
    _blocked->setContent(_blockedPages);
    _blockedPages->addWidget(_loading);
    _blockedPages->addWidget(_loadFailed);
    connect(&controller, &NotifierBase::changed, this, &AppLockGate::showState);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { _activity->applicationStateChanged(state); });
    // Installed on the application, the filter sees events for widgets of other windows too;
    // eventFilter sorts those out.
    qApp->installEventFilter(this);
    // The changed signal is connected above, so the end of this load cannot be missed. A load
    // already running elsewhere is not started twice.
    if (!controller.state().loaded && !controller.isLoading())
        ErrorReporter::runDetached(controller.load());
    // The controller may have been loaded before the gate existed, in which case no signal would
    // bring up the right page.
    showState();
}

// Defined here because the unique_ptr needs the complete AppLockActivityWatch, which the header
// only forward-declares.
AppLockGate::~AppLockGate() = default;

// Owns the content: the previous widget is deleted, and a null CONTENT leaves the gate without
// any. The final showState puts the new widget in front only if the state allows it; while locked,
// the blocked background stays current.
void AppLockGate::setContent(QWidget* content)
{
    delete _content;
    _content = content;
    if (_content)
        _stack->addWidget(_content);
    showState();
}

QWidget* AppLockGate::buildLoadingPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("appLockLoading"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new CircularProgress(40, 4, page), 0, Qt::AlignCenter);
    return page;
}

// Also fills _loadFailedColumn and _loadFailedText. Their null defaults must be declared before
// _loadFailed, or they would be applied after this call and wipe the pointers that
// fitLoadFailedText dereferences.
QWidget* AppLockGate::buildLoadFailedPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("appLockLoadFailed"));
    auto* outer = new QVBoxLayout(page);
    auto* column = new QWidget(page);
    // A fixed width (set on resize) lets the wrapped text take the height
    // it needs: a merely bounded one is measured too wide and clipped.
    _loadFailedColumn = column;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto* icon = new ThemedIcon(AppIcons::Name::Lock, kLoadFailedIconSize, &ColorScheme::onSurfaceVariant, column);
    icon->setObjectName(QStringLiteral("appLockLoadFailedIcon"));
    auto* text = new QLabel(_texts.lgPinUnreadable(), column);
    text->setObjectName(QStringLiteral("appLockLoadFailedText"));
    _loadFailedText = text;
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFont(ThemeScope::of(this).font(TextRole::BodyLarge));
    auto* retry = new AppButton(AppButton::Kind::Filled, _texts.premiumRetry(), column);
    retry->setObjectName(QStringLiteral("appLockRetry"));
    // The outcome is not handled here: it comes back through the controller's change and
    // showState.
    connect(retry, &AppButton::clicked, this, [this] { ErrorReporter::runDetached(_controller.load()); });
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(text);
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return page;
}

// The order of the tests matters: nothing else in the state is consulted before it is loaded, and
// a failed load is caught before blocksApp, so it cannot fall through to the content.
void AppLockGate::showState()
{
    const AppLockState& state = _controller.state();
    if (!state.loaded)
        showPage(Page::loading);
    else if (state.loadFailed)
        showLoadFailure(state.loadFailure);
    else if (state.blocksApp())
        showPage(Page::locked);
    else
        showPage(Page::content);
}

void AppLockGate::showLoadFailure(AppLockLoadFailure failure)
{
    _loadFailedText->setText(failure == AppLockLoadFailure::keychainUnreachable ? _texts.lgKeychainUnreachable()
                                                                                : _texts.lgPinUnreadable());
    // Must follow setText, since the height depends on the wording just chosen.
    fitLoadFailedText();
    showPage(Page::loadFailed);
}

void AppLockGate::showPage(Page page)
{
    const Page before = _page;
    _page = page;
    // Only the step out of the content records the focus. A later move between blocked pages, say
    // loading to locked, keeps the widget remembered first.
    if (page != Page::content && before == Page::content) {
        QWidget* focused = QApplication::focusWidget();
        // Read before closeOverlays, because closing an overlay can move the focus.
        _focusBeforeLock = focused && window()->isAncestorOf(focused) ? focused : nullptr;
        closeOverlays();
    }
    // Each lock gets a fresh screen, so no typed digits or error text survive from the previous
    // one.
    if (page == Page::locked && !_lockScreen) {
        _lockScreen = new AppLockScreen(_controller, _texts, _timers, _blockedPages);
        _blockedPages->addWidget(_lockScreen);
    }
    switch (page) {
    case Page::loading:
        _blockedPages->setCurrentWidget(_loading);
        break;
    case Page::loadFailed:
        _blockedPages->setCurrentWidget(_loadFailed);
        break;
    case Page::locked:
        _blockedPages->setCurrentWidget(_lockScreen);
        break;
    case Page::content:
        break;
    }
    // With no content set, the Page::content case leaves the stack as it was, on the blocked
    // background; setContent calls showState again once there is a widget.
    if (page != Page::content)
        _stack->setCurrentWidget(_blocked);
    else if (_content)
        _stack->setCurrentWidget(_content);
    // deleteLater, not delete: the unlock that leads here may have started in this screen's own
    // submit, whose code is still on the call stack.
    if (page != Page::locked && _lockScreen) {
        _lockScreen->deleteLater();
        _lockScreen = nullptr;
    }
    // The pointer is a QPointer, so a widget destroyed during the lock is skipped.
    if (page == Page::content && before != Page::content && _focusBeforeLock)
        _focusBeforeLock->setFocus(Qt::OtherFocusReason);
}

void AppLockGate::closeOverlays()
{
    if (!window())
        return;
    for (ModalOverlay* overlay : window()->findChildren<ModalOverlay*>()) {
        // Overlays inside the gate are left open: they are hidden with the content when the stack
        // switches.
        if (!isAncestorOf(overlay))
            overlay->finish();
    }
}

bool AppLockGate::eventFilter(QObject* watched, QEvent* event)
{
    // The page test comes first, so input on a blocked page never counts as activity. isWidgetType
    // makes the cast below valid and drops the events Qt sends to the QWindow itself.
    if (_page == Page::content && isUserInputEvent(event->type()) && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == window())
            _activity->noteInput();
    }
    return QWidget::eventFilter(watched, event);
}

void AppLockGate::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitLoadFailedText();
}

// The pages' stack is sized from its pages' hints, and a wrapped label's
// hint guesses a width: the column gets its real width and the text the
// height it takes there, so a long text in any language is shown whole.
void AppLockGate::fitLoadFailedText()
{
    // A gate 800 wide gives a column of 360, one 200 wide gives 200. With side margins of 24 the
    // text is measured at 312 in the first case.
    const int column = std::max(0, std::min(kLoadFailedColumnMaxWidth, width()));
    _loadFailedColumn->setFixedWidth(column);
    const QMargins margins = _loadFailedColumn->layout()->contentsMargins();
    _loadFailedText->setMinimumHeight(_loadFailedText->heightForWidth(column - margins.left() - margins.right()));
}

// The native window handle may not exist while the gate is being built, so it is looked up at each
// show.
void AppLockGate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchWindow();
}

void AppLockGate::watchWindow()
{
    QWindow* handle = window()->windowHandle();
    // The same handle again is left alone; connecting twice would report each visibility change
    // twice.
    if (!handle || handle == _watchedWindow)
        return;
    // The gate has moved to another native window, whose predecessor must no longer drive the
    // lock.
    if (_watchedWindow)
        disconnect(_watchedWindow, nullptr, this, nullptr);
    _watchedWindow = handle;
    // Queued: a window that hides because it is being destroyed takes the
    // gate with it before the lock would build its screen.
    connect(
        handle, &QWindow::visibilityChanged, this,
        [this](QWindow::Visibility visibility) { _activity->windowVisibilityChanged(visibility); },
        Qt::QueuedConnection);
}

} // namespace orbvane
