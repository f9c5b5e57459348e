#include "features/widgets/navigation_rail.h"

#include <QBoxLayout>

namespace orbvane {
namespace {

// A compact item keeps room for a two-line label whatever its label: the
// gap between items is what keeps a label that does take two lines clear
// of the next icon.
constexpr int compactSpacing = 12;
constexpr int extendedSpacing = 4;

} // namespace

NavigationRail::NavigationRail(QWidget* parent) : NavigationView(NavigationItem::Layout::Rail, new QVBoxLayout, parent)
{
    setObjectName(QStringLiteral("navigationRail"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    boxLayout()->setSpacing(compactSpacing);
}

void NavigationRail::setExtended(bool extended)
{
    if (_extended == extended) {
        return;
    }
    _extended = extended;
    setItemLayout(extended ? NavigationItem::Layout::ExtendedRail : NavigationItem::Layout::Rail);
    boxLayout()->setSpacing(extended ? extendedSpacing : compactSpacing);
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
