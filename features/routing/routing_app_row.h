#pragma once

#include "features/routing/routing_screen_model.h"

#include <QWidget>

namespace orbvane {

class AppDropDown;
class AppIconBinding;
class ListTile;
class VpnPlatformChannel;

// One application of the per-app routing page: its icon, name, package
// and uid, and the drop-down of where its traffic goes. Every pick of the
// drop-down (the shown entry too) is a choice.
class RoutingAppRowWidget : public QWidget {
    Q_OBJECT
public:
    RoutingAppRowWidget(VpnPlatformChannel& channel, const RoutingAppRow& row, QWidget* parent = nullptr);

    const RoutingAppRow& row() const { return _row; }
    // The same application with new rules or servers.
    void setRow(const RoutingAppRow& row);
    AppDropDown* dropDown() const { return _dropDown; }

signals:
    void chosen(const QString& value);

private:
    void showSelection();

    RoutingAppRow _row;
    ListTile* _tile;
    AppDropDown* _dropDown;
};

} // namespace orbvane
