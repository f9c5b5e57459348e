#pragma once

#include "features/shell/shell_destination.h"
#include "features/shell/shell_model.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace orbvane {

class AppBottomBar;
class AppContainer;
class AppLocalizations;
class NavigationRail;

// The frame around every page: the seven tabs as a bottom bar in a narrow
// window (under 720 logical pixels), as a rail on the leading side from 720
// and as an extended rail from 1100; the page of the router's location
// beside or above them. The selected tab follows the location. A
// horizontal swipe on a narrow window moves between tabs; in a wide one the
// arrow keys move focus between the rail and the page. Back (the Back key
// or mouse button) goes through ShellModel::handleBack().
class AppShell : public QWidget {
    Q_OBJECT
public:
    enum class Layout { bottomBar, rail, extendedRail };

    AppShell(AppContainer& container, const AppLocalizations& texts, QWidget* parent = nullptr);

    Layout currentLayout() const { return _layout; }
    ShellModel& model() { return _model; }
    QWidget* page() const { return _page; }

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
    void swipeEnded(const QPoint& end);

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
    AppBottomBar* _bottomBar;
    QWidget* _page = nullptr;
    QPoint _dragStart;
    QElapsedTimer _dragClock;
};

} // namespace orbvane
