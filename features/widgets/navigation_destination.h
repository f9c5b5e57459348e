#pragma once

#include <QIcon>
#include <QString>

namespace orbvane {

// One destination of the bottom bar or the navigation rail. The icon is
// drawn as a mask in the colour of the item's state, so any single-colour
// icon will do.
struct NavigationDestination {
    QIcon icon;
    QString label;
};

} // namespace orbvane
