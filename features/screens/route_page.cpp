/*
 * Joins router locations to the page stack. pushRoute() matches a location, lets the route's
 * factory build the page and pushes it; closeRoutePage() pops it, or navigates when nothing was
 * pushed.
 */
#include "features/screens/route_page.h"

#include "features/router/app_router.h"
#include "features/router/route_match.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen.h"
#include "features/screens/screen_context.h"

#include <QLoggingCategory>

namespace orbvane {
namespace {

Q_LOGGING_CATEGORY(lcRoutePage, "orbvane.ui.pages")

QCoro::Task<std::optional<QVariant>> noPage()
{
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QVariant>> pushRoute(const ScreenContext& context, const QString& location)
{
    const std::optional<RouteMatch> match = matchLocation(location);
    // A route can match and still have no factory; both cases complete with none.
    if (!match || !match->route->factory) {
        qCWarning(lcRoutePage) << "no page to push for" << location;
        return noPage();
    }
    return context.pages.push(match->route->factory(context, *match));
}

void closeRoutePage(const ScreenContext& context, const QString& fallback)
{
    // pop() returns false only for an empty stack.
    if (!context.pages.pop())
        context.router.go(fallback);
}

} // namespace orbvane
