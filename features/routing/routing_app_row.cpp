/*
 * Shows an application as a list tile with a drop-down at its end. The row data is kept as a copy,
 * and showSelection() refills the drop-down from it, both at construction and when setRow() brings
 * different data. A pick travels out through chosen() and does not alter the stored row, so the
 * owner answers it with a new setRow().
 */
#include "features/routing/routing_app_row.h"

#include "features/routing/app_icon_binding.h"
#include "features/widgets/app_drop_down.h"
#include "features/widgets/list_tile.h"

#include <QVBoxLayout>

namespace orbvane {
namespace {

// The drop-down keeps to a part of the row; long server names elide.
constexpr int kRouteDropDownMaxWidth = 180;

} // namespace

RoutingAppRowWidget::RoutingAppRowWidget(VpnPlatformChannel& channel, const RoutingAppRow& row, QWidget* parent)
    : QWidget(parent), _row(row), _tile(new ListTile(row.appName, row.subtitle, this)), _dropDown(new AppDropDown)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_tile);
    // Picks are made on the drop-down, so the tile itself does not react to taps.
    _tile->setTappable(false);
    new AppIconBinding(channel, *_tile, row.packageName);
    _dropDown->setMaximumWidth(kRouteDropDownMaxWidth);
    _dropDown->setAccessibleName(row.appName);
    _tile->setTrailing(_dropDown);
    showSelection();
    connect(_dropDown, &AppDropDown::activated, this, [this](int index) {
        const QVariant value = _dropDown->itemData(index);
        // An entry without data has no value to report, so picking it emits nothing.
        if (value.isValid())
            emit chosen(value.toString());
    });
}

void RoutingAppRowWidget::setRow(const RoutingAppRow& row)
{
    // Equal data leaves the drop-down's entries as they are instead of clearing and refilling
    // them.
    if (row == _row)
        return;
    // Stored before showSelection(), which reads the member and not the argument.
    _row = row;
    _tile->setTitle(row.appName);
    _tile->setSubtitle(row.subtitle);
    _dropDown->setAccessibleName(row.appName);
    showSelection();
}

void RoutingAppRowWidget::showSelection()
{
    // Refilling is not a pick by the user, so the drop-down's signals stay blocked until the end
    // of this method.
    const QSignalBlocker quiet(_dropDown);
    _dropDown->clear();
    for (const RoutingChoice& item : _row.items)
        _dropDown->addItem(item.label, item.value);
    _dropDown->setCurrentIndex(_row.value ? _dropDown->findData(*_row.value) : -1);
}

} // namespace orbvane
