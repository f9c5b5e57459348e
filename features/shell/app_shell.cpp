#include "features/shell/app_shell.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/util/clock.h"
#include "core/util/ignoring_failure.h"
#include "core/vpn/vpn_platform_channel.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "features/filebrowser/file_manager_state.h"
#include "features/router/app_router.h"
#include "features/router/placeholder_page.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/shell/shell_services.h"
#include "features/widgets/app_bottom_bar.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/arrow_focus_nav.h"
#include "features/widgets/kit_texts.h"
#include "features/widgets/modal_overlay.h"
#include "features/widgets/navigation_rail.h"
#include "features/widgets/snack_bar_host.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orbvane {
namespace {

// A drag shorter than this is a tap, not a swipe.
constexpr int kMinSwipeDistance = 24;

AppIcons::Name iconName(ShellIcon icon)
{
    switch (icon) {
    case ShellIcon::account:
        return AppIcons::Name::AwardBadge;
    case ShellIcon::home:
        return AppIcons::Name::House;
    case ShellIcon::folder:
        return AppIcons::Name::SharedFolder;
    case ShellIcon::cloud:
        return AppIcons::Name::Cloud;
    case ShellIcon::tune:
        return AppIcons::Name::Tune;
    case ShellIcon::server:
        return AppIcons::Name::ServerRack;
    case ShellIcon::settings:
        break;
    }
    return AppIcons::Name::Gear;
}

QList<NavigationDestination> navigationDestinations(const QList<ShellDestination>& destinations)
{
    QList<NavigationDestination> items;
    for (const ShellDestination& destination : destinations)
        items.append({AppIcons::icon(iconName(destination.icon)), destination.label});
    return items;
}

// The rail's divider, in the theme's faint outline colour.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedWidth(AppTheme::dividerThickness); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ThemeScope::of(this).dividerColor()); }
};

bool contains(const QWidget* outer, const QWidget* inner)
{
    return inner && (inner == outer || outer->isAncestorOf(inner));
}

} // namespace

AppShell::AppShell(AppContainer& container, const AppLocalizations& texts, ThemeScope& theme, QWidget* parent)
    : QWidget(parent), _container(container), _texts(texts),
      _model(container.shell().router(), container.fileManager().folderBrowserResetTick(), container.appBackHandler(),
             ShellModel::Hooks{
                 .closeOverlays =
                     [this] {
                         closeOverlays();
                         _pages->popToDestination();
                     },
                 .vpnState = [&container] { return container.graph().vpnStatus().state(); },
                 .moveToBackground =
                     [&container] {
                         ignoringFailure(container.graph().vpnChannel().moveToBackground(),
                                         QStringLiteral("moveToBackground"));
                     },
                 .closeWindow = [this] { window()->close(); },
             }),
      _destinations(ShellModel::destinationsFor(texts))
{
    setObjectName(QStringLiteral("appShell"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _row = new QHBoxLayout;
    _row->setSpacing(0);
    _column->addLayout(_row, 1);

    _rail = new NavigationRail(this);
    _rail->setObjectName(QStringLiteral("rail"));
    _rail->setDestinations(navigationDestinations(_destinations));
    _divider = new Divider(this);
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("content"));
    _contentLayout = new QVBoxLayout(_content);
    _contentLayout->setContentsMargins(0, 0, 0, 0);
    _content->setFocusPolicy(Qt::ClickFocus);
    _stack = new QStackedWidget(_content);
    _stack->setObjectName(QStringLiteral("pages"));
    _contentLayout->addWidget(_stack);
    _pages = new PageStack(*_stack, KitTexts::of(texts.localeName()).back, this);
    _snackBars = new SnackBarHost(*_content, container.timers());
    _context = std::make_unique<ScreenContext>(
        ScreenContext{container, texts, theme, *_snackBars, container.shell().router(), *_pages, container.platform()});
    connect(_pages, &PageStack::changed, this, &AppShell::showTitle);
    _row->addWidget(_rail);
    _row->addWidget(_divider);
    _row->addWidget(_content, 1);

    _bottomBar = new AppBottomBar(this);
    _bottomBar->setObjectName(QStringLiteral("bottomBar"));
    _bottomBar->setDestinations(navigationDestinations(_destinations));
    _column->addWidget(_bottomBar);

    for (NavigationView* view : {static_cast<NavigationView*>(_rail), static_cast<NavigationView*>(_bottomBar)}) {
        connect(view, &NavigationView::destinationSelected, this,
                [this](int index) { _model.goTo(_destinations.value(index).path); });
    }
    connect(&container.shell().router(), &AppRouter::locationChanged, this, &AppShell::showLocation);
    _content->installEventFilter(this);
    showLocation();
    applyLayout(width());
}

AppShell::~AppShell()
{
    // Pages go before the context they were built with.
    delete _pages;
    _pages = nullptr;
    delete _stack;
    _stack = nullptr;
}

QWidget* AppShell::topPage() const
{
    QWidget* top = _pages ? _pages->top() : nullptr;
    return top ? top : _page;
}

void AppShell::showTitle()
{
    // Tab reads the page before the bar under it: pages are made after the
    // bar, so the focus chain would have them last.
    QList<QWidget*> page;
    QList<QWidget*> bar;
    for (QWidget* next = nextInFocusChain(); next && next != this; next = next->nextInFocusChain()) {
        // The toolkit orders only widgets that take focus.
        if (next->focusPolicy() == Qt::NoFocus)
            continue;
        if (_content->isAncestorOf(next))
            page.append(next);
        else if (_bottomBar->isAncestorOf(next))
            bar.append(next);
    }
    QWidget* previous = _content;
    for (QWidget* next : page + bar) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }
    const QWidget* top = topPage();
    const QString title = top ? top->windowTitle() : QString();
    const QString app = QStringLiteral("Halvora Connect VPN");
    window()->setWindowTitle(title.isEmpty() ? app : title + QStringLiteral(" — ") + app);
}

void AppShell::back()
{
    if (!_pages->pop())
        _model.handleBack();
}

void AppShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout(width());
}

void AppShell::applyLayout(int width)
{
    const Layout layout = width >= ShellModel::kExtendedRailWidth ? Layout::extendedRail
                          : width >= ShellModel::kRailWidth       ? Layout::rail
                                                                  : Layout::bottomBar;
    _layout = layout;
    const bool wide = layout != Layout::bottomBar;
    _rail->setVisible(wide);
    _divider->setVisible(wide);
    _bottomBar->setVisible(!wide);
    _rail->setExtended(layout == Layout::extendedRail);
    if (isVisible())
        placeFirstFocus();
}

void AppShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // After the window's activation, which focuses the first control it
    // finds.
    QTimer::singleShot(0, this, &AppShell::placeFirstFocus);
}

void AppShell::placeFirstFocus()
{
    if (_layout == Layout::bottomBar) {
        // The page holds the focus at first, so no tab shows a focus ring
        // until the keyboard moves there.
        if (!_firstFocusPlaced)
            _content->setFocus(Qt::OtherFocusReason);
        _firstFocusPlaced = true;
        return;
    }
    // Only the first wide layout moves focus to the rail, so a later resize
    // leaves it where the user put it.
    if (!_railFocusRequested)
        _rail->setFocus(Qt::OtherFocusReason);
    _railFocusRequested = true;
    _firstFocusPlaced = true;
}

void AppShell::showLocation()
{
    // Whatever was pushed over the old destination goes with it.
    _pages->popToDestination();
    const RouteMatch& match = _container.shell().router().match();
    QWidget* page = match.route->factory ? match.route->factory(*_context, match) : nullptr;
    if (!page)
        page = new PlaceholderPage(*_context, match);
    if (_page) {
        _stack->removeWidget(_page);
        delete _page;
    }
    _stack->insertWidget(0, page);
    _stack->setCurrentIndex(0);
    _page = page;
    showTitle();
    const int selected = ShellModel::selectedIndex(match.path, _destinations);
    _rail->setSelectedIndex(selected);
    _bottomBar->setSelectedIndex(selected);
}

void AppShell::closeOverlays()
{
    for (ModalOverlay* overlay : window()->findChildren<ModalOverlay*>())
        overlay->finish();
}

void AppShell::keyPressEvent(QKeyEvent* event)
{
    const QWidget* focused = focusWidget();
    if (event->key() == Qt::Key_Back || (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)) {
        back();
        return;
    }
    if (event->key() == Qt::Key_Escape && _pages->pop())
        return;
    if (_layout != Layout::bottomBar) {
        // The rail sits on the leading side, so in a right-to-left layout
        // the arrows swap: Left goes into the page and Right back towards
        // the rail. Kept on purpose: the arrow points where the focus goes.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int towardsContent = rtl ? Qt::Key_Left : Qt::Key_Right;
        const int towardsRail = rtl ? Qt::Key_Right : Qt::Key_Left;
        if (event->key() == towardsContent && contains(_rail, focused)) {
            focusContent();
            return;
        }
        // An arrow towards the rail that no control of the page took walks
        // the page one control at a time and reaches the rail at its edge.
        if (event->key() == towardsRail && contains(_content, focused)) {
            QWidget* next = focused && focused != _content
                                ? nearestInDirection(*focused, focusableControlsIn(*_content),
                                                     rtl ? QPointF(1, 0) : QPointF(-1, 0), *_content)
                                : nullptr;
            if (next)
                next->setFocus(Qt::TabFocusReason);
            else
                _rail->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void AppShell::focusContent()
{
    // The first control of the page in the focus chain, or the page itself.
    for (QWidget* next = _content->nextInFocusChain(); next && next != _content; next = next->nextInFocusChain()) {
        if (contains(_content, next) && next->isVisible() && next->focusPolicy() & Qt::TabFocus) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    _content->setFocus(Qt::OtherFocusReason);
}

void AppShell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::BackButton) {
        back();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool AppShell::eventFilter(QObject* watched, QEvent* event)
{
    // The content's own controls still get every press: the filter only
    // follows the drag from its start to its end.
    if (watched == _content && _layout == Layout::bottomBar) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            _swipe.start(_container.core().clock().nowMs(), static_cast<QMouseEvent*>(event)->position());
            break;
        case QEvent::MouseMove:
            if (static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton)
                _swipe.move(_container.core().clock().nowMs(), static_cast<QMouseEvent*>(event)->position());
            break;
        case QEvent::MouseButtonRelease:
            swipeEnded(static_cast<QMouseEvent*>(event)->position());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppShell::swipeEnded(QPointF end)
{
    const std::optional<double> velocity = _swipe.end(_container.core().clock().nowMs(), end);
    const QPointF moved = _swipe.distance();
    _swipe = {};
    if (!velocity || std::abs(moved.x()) < kMinSwipeDistance || std::abs(moved.x()) < std::abs(moved.y()))
        return;
    // A rightward swipe reads as a positive velocity in either direction
    // of layout, as the toolkit's drag velocity does. Only the speed at the
    // end counts: a slow drag that stops before the lift goes nowhere.
    const int selected = ShellModel::selectedIndex(_container.shell().router().match().path, _destinations);
    if (const auto target = ShellModel::swipeTarget(selected, velocity, _destinations))
        _model.goTo(*target);
}

} // namespace orbvane
