#include "features/router/placeholder_page.h"

#include "features/router/route_match.h"
#include "features/widgets/app_bar.h"

#include <QVBoxLayout>

namespace orbvane {

PlaceholderPage::PlaceholderPage(const RouteMatch& match, const AppLocalizations& texts, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page:") + match.route->pattern);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new AppBar((texts.*match.route->title)(), this);
    bar->setObjectName(QStringLiteral("pageAppBar"));
    column->addWidget(bar);
    column->addStretch(1);
}

} // namespace orbvane
