#include "features/widgets/navigation_rail.h"

#include <QBoxLayout>

namespace orbvane {

NavigationRail::NavigationRail(QWidget* parent) : NavigationView(NavigationItem::Layout::Rail, new QVBoxLayout, parent)
{
    setObjectName(QStringLiteral("navigationRail"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    boxLayout()->setSpacing(4);
}

void NavigationRail::setExtended(bool extended)
{
    if (_extended == extended) {
        return;
    }
    _extended = extended;
    setItemLayout(extended ? NavigationItem::Layout::ExtendedRail : NavigationItem::Layout::Rail);
    updateGeometry();
}

void NavigationRail::placeItems(const QList<NavigationItem*>& items)
{
    QBoxLayout* layout = boxLayout();
    while (layout->count() > 0) {
        delete layout->takeAt(0);
    }
    layout->addStretch(1);
    for (NavigationItem* item : items) {
        layout->addWidget(item);
    }
    layout->addStretch(1);
}

} // namespace orbvane
