/*
 * Builds a page from the matched route's table entry alone: the entry's title goes to the window,
 * the app bar and the empty state, and its pattern names the page object.
 */
#include "features/router/placeholder_page.h"

#include "features/router/route_match.h"
#include "features/screens/screen_context.h"
#include "features/widgets/app_bar.h"
#include "features/widgets/app_icons.h"
#include "theme/theme_scope.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orbvane {
namespace {

// The empty state: a large muted icon over the screen's title.
class EmptyState : public QWidget {
public:
    EmptyState(const QString& title, QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("emptyState"));
        const AppTheme& theme = ThemeScope::of(parent);
        auto* column = new QVBoxLayout(this);
        column->setSpacing(12);
        auto* icon = new QLabel(this);
        icon->setPixmap(AppIcons::pixmap(AppIcons::Name::Info, 64, theme.colors().outline, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        auto* text = new QLabel(title, this);
        // Keeps markup characters in a title from being read as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setFont(theme.font(TextRole::TitleMedium));
        // The spare height is split 1 to 2, so the content sits above the middle: of 300 spare
        // pixels, 100 go above it and 200 below.
        column->addStretch(1);
        column->addWidget(icon);
        column->addWidget(text);
        column->addStretch(2);
    }
};

} // namespace

PlaceholderPage::PlaceholderPage(const ScreenContext& context, const RouteMatch& match, QWidget* parent)
    : Screen(context, parent)
{
    // The pattern, not the path, so each server id shares the name "page:/servers/edit/:id". The
    // match must carry a route.
    setObjectName(QStringLiteral("page:") + match.route->pattern);
    const QString title = (context.texts.*match.route->title)();
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new AppBar(title, this);
    bar->setObjectName(QStringLiteral("pageAppBar"));
    column->addWidget(bar);
    // The stretch hands the height left under the bar to the empty state.
    column->addWidget(new EmptyState(title, this), 1);
}

} // namespace orbvane
