#pragma once

#include "features/routing/routing_screen_model.h"
#include "features/screens/screen.h"

#include <QList>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace orbvane {

class AppContainer;
class AppIconButton;
class AppListStateView;
class AppSearchField;
class RoutingAppRowWidget;
struct RouteMatch;

// The per-app routing model's services in CONTAINER.
RoutingScreenModelDeps routingScreenModelDeps(AppContainer& container);

// The page of "/routing": the runner's applications, each with where its
// traffic goes. Binds a RoutingScreenModel: the split-arrow action opens
// the split-tunnelling page, the eye asks for system applications too, the
// search field (empty on each visit, focused) filters. Rows are made as
// the list scrolls to them.
class RoutingScreen : public Screen {
    Q_OBJECT
public:
    RoutingScreen(const ScreenContext& context, QWidget* parent = nullptr);

    static Screen* create(const ScreenContext& context, const RouteMatch& match);

    RoutingScreenModel& model() { return _model; }
    // The rows made so far.
    QList<RoutingAppRowWidget*> rows() const { return _rowWidgets; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState();
    void showRows(const QList<RoutingAppRow>& rows);
    // Makes rows until the list is filled a screen beyond what shows.
    void growRows();

    RoutingScreenModel _model;
    AppIconButton* _eye;
    AppSearchField* _search;
    QStackedWidget* _body;
    AppListStateView* _state;
    QScrollArea* _scroll;
    QVBoxLayout* _rowLayout;
    QList<RoutingAppRowWidget*> _rowWidgets;
    QList<RoutingAppRow> _rows;
    bool _focusPlaced = false;
};

} // namespace orbvane
