/*
 * Answers Qt's question of how to describe a widget to assistive technology. Once installed, the
 * factory gets an object from Qt, tries it against the kit's widget classes one cast at a time,
 * and returns a newly made interface for the first match. A null result leaves the object to Qt's
 * other factories and its built-in interfaces.
 */
#include "features/widgets/kit_accessibility.h"

#include "features/widgets/app_drop_down.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/dialog_accessible.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/drop_down_accessible.h"
#include "features/widgets/linear_progress.h"
#include "features/widgets/list_tile.h"
#include "features/widgets/list_tile_accessible.h"
#include "features/widgets/modal_overlay.h"
#include "features/widgets/navigation_item.h"
#include "features/widgets/navigation_item_accessible.h"
#include "features/widgets/navigation_view.h"
#include "features/widgets/progress_accessible.h"
#include "features/widgets/segmented_selector.h"
#include "features/widgets/segmented_selector_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <mutex>

namespace orbvane {
namespace {

// Asked for every class of an object's chain, most derived first: the
// first answer wins, so a switch tile is never taken for a plain tile.
QAccessibleInterface* kitInterface(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // Qt asks about any QObject, so an object that is no widget ends here.
    if (widget == nullptr) {
        return nullptr;
    }
    if (auto* tile = qobject_cast<ListTile*>(widget)) {
        return new ListTileAccessible(tile);
    }
    if (auto* dropDown = qobject_cast<AppDropDown*>(widget)) {
        return new DropDownAccessible(dropDown);
    }
    if (auto* selector = qobject_cast<SegmentedSelector*>(widget)) {
        return new SegmentedSelectorAccessible(selector);
    }
    // The interface gets a getter, not a number, so it can read the bar's present value after
    // later setValue calls.
    if (auto* bar = qobject_cast<LinearProgress*>(widget)) {
        return new ProgressAccessible(bar, [bar] { return bar->value(); });
    }
    if (auto* ring = qobject_cast<CircularProgress*>(widget)) {
        return new ProgressAccessible(ring, [ring] { return ring->value(); });
    }
    // Overlay and card are unrelated casts here but share one interface, which takes the plain
    // widget.
    if (qobject_cast<ModalOverlay*>(widget) != nullptr || qobject_cast<DialogCard*>(widget) != nullptr) {
        return new DialogAccessible(widget);
    }
    if (auto* item = qobject_cast<NavigationItem*>(widget)) {
        return new NavigationItemAccessible(item);
    }
    if (qobject_cast<NavigationView*>(widget) != nullptr) {
        return new QAccessibleWidget(widget, QAccessible::PageTabList);
    }
    return nullptr;
}

} // namespace

void KitAccessibility::install()
{
    // LinearProgress calls this from its constructor, so it runs once per instance; the flag lets
    // the first call alone register the factory.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&kitInterface); });
}

} // namespace orbvane
