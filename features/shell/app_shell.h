#pragma once

#include "features/shell/shell_destination.h"
#include "features/shell/shell_model.h"
#include "features/shell/swipe_velocity.h"

#include <QPointF>
#include <QWidget>

#include <memory>

class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace orbvane {

class AppBottomBar;
class AppContainer;
class AppLocalizations;
class NavigationRail;
class PageStack;
class SnackBarHost;
class ThemeScope;
struct ScreenContext;

// The frame around every page: the seven tabs as a bottom bar in a narrow
// window (under 720 logical pixels), as a rail on the leading side from 720
// and as an extended rail from 1100; the page of the router's location
// beside or above them. The selected tab follows the location. A
// horizontal swipe on a narrow window moves between tabs; in a wide one the
// arrow keys move focus between the rail and the page. Pages pushed over
// the destination (pages()) stack above it; a tab change or any other
// navigation pops them. Back (the Back key, Escape, Alt+Left or the mouse's
// back button) pops the top pushed page first, else goes through
// ShellModel::handleBack() (Escape only pops). The window's title follows
// the top page.
class AppShell : public QWidget {
    Q_OBJECT
public:
    enum class Layout { bottomBar, rail, extendedRail };

    AppShell(AppContainer& container, const AppLocalizations& texts, ThemeScope& theme, QWidget* parent = nullptr);
    ~AppShell() override;

    Layout currentLayout() const { return _layout; }
    ShellModel& model() { return _model; }
    // The destination's page (the route's screen).
    QWidget* page() const { return _page; }
    PageStack& pages() { return *_pages; }
    SnackBarHost& snackBars() { return *_snackBars; }
    const ScreenContext& screenContext() const { return *_context; }
    // The page on top: the top pushed page, else the destination's.
    QWidget* topPage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLayout(int width);
    void showLocation();
    void closeOverlays();
    void focusContent();
    void placeFirstFocus();
    void swipeEnded(QPointF end);
    void back();
    void showTitle();

    AppContainer& _container;
    const AppLocalizations& _texts;
    ShellModel _model;
    QList<ShellDestination> _destinations;
    Layout _layout = Layout::bottomBar;
    bool _railFocusRequested = false;
    bool _firstFocusPlaced = false;
    QHBoxLayout* _row;
    QVBoxLayout* _column;
    NavigationRail* _rail;
    QWidget* _divider;
    QWidget* _content;
    QVBoxLayout* _contentLayout;
    QStackedWidget* _stack;
    PageStack* _pages;
    SnackBarHost* _snackBars;
    std::unique_ptr<ScreenContext> _context;
    AppBottomBar* _bottomBar;
    QWidget* _page = nullptr;
    SwipeVelocity _swipe;
};

} // namespace orbvane
