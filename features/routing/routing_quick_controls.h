#pragma once

#include "features/routing/routing_quick_controls_model.h"

#include <QCoroTask>
#include <QWidget>

namespace orbvane {

class AppContainer;
class RoutingDropButton;
class ServerPicker;
struct ScreenContext;

// The routing block model's services in CONTAINER.
RoutingQuickControlsModelDeps routingQuickControlsModelDeps(AppContainer& container);

// The routing block: the default-server picker, the RU-target picker, the
// Russian apps and Russian sites sections, then the (empty) excluded-apps
// section, 14 apart. Binds a RoutingQuickControlsModel; a failed pick or
// re-apply is shown in a snack bar (the model has recorded it).
class RoutingQuickControls : public QWidget {
    Q_OBJECT
public:
    explicit RoutingQuickControls(const ScreenContext& context, QWidget* parent = nullptr);

    RoutingQuickControlsModel& model() { return _model; }
    ServerPicker* picker(RoutingQuickControlsModel::Picker which) const;

    // What the page opens by name.
    void openPicker(RoutingQuickControlsModel::Picker which);
    void openRuApps();
    void openRuSites();

private:
    void showState();
    void pick(RoutingQuickControlsModel::Picker which, const QString& id);
    // Shows CONTENT in a sheet of 75 % of the window, focusing FOCUS, then
    // re-applies a running tunnel once it closed.
    void openListSheet(QWidget* content, QWidget* focus);

    const ScreenContext& _context;
    RoutingQuickControlsModel _model;
    ServerPicker* _main;
    ServerPicker* _ru;
    RoutingDropButton* _apps;
    RoutingDropButton* _sites;
};

} // namespace orbvane
