#pragma once

#include "features/widgets/navigation_view.h"

namespace orbvane {

// The narrow window's bottom bar: a strip 64 high on the surface colour with
// one equal-width item per destination, the selected one highlighted; items
// run right to left in a right-to-left layout.
class AppBottomBar : public NavigationView {
    Q_OBJECT
public:
    explicit AppBottomBar(QWidget* parent = nullptr);

protected:
    void placeItems(const QList<NavigationItem*>& items) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace orbvane
