#pragma once

#include <QWidget>

namespace orbvane {

class AppLocalizations;
struct RouteMatch;

// The page of a route whose screen is not built yet: its app bar with the
// screen's title from the catalogue over an empty, transparent page.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const RouteMatch& match, const AppLocalizations& texts, QWidget* parent = nullptr);
};

} // namespace orbvane
