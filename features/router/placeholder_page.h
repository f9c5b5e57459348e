#pragma once

#include "features/screens/screen.h"

namespace orbvane {

struct RouteMatch;

// The page of a route whose screen is not built yet: its app bar with the
// screen's title from the catalogue over the empty-state view.
class PlaceholderPage : public Screen {
    Q_OBJECT
public:
    PlaceholderPage(const ScreenContext& context, const RouteMatch& match, QWidget* parent = nullptr);
};

} // namespace orbvane
