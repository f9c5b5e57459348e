#pragma once

#include "features/widgets/navigation_view.h"

namespace orbvane {

// The wide window's side rail: destinations centred vertically, labels
// under the icons, or beside them when extended. It has no background of
// its own: the page background shows through.
class NavigationRail : public NavigationView {
    Q_OBJECT
public:
    explicit NavigationRail(QWidget* parent = nullptr);

    bool isExtended() const { return _extended; }
    void setExtended(bool extended);

protected:
    void placeItems(const QList<NavigationItem*>& items) override;

private:
    bool _extended = false;
};

} // namespace orbvane
