#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

namespace orbvane {

struct ScreenContext;

// Opens LOCATION's page over the shown one (the page stack's push), as a
// list opens its editor; completes with the value the page popped with,
// none when it went otherwise or no route has the location.
QCoro::Task<std::optional<QVariant>> pushRoute(const ScreenContext& context, const QString& location);

// Closes a page that is done: the top pushed page goes; a page shown as
// the destination itself goes to FALLBACK instead.
void closeRoutePage(const ScreenContext& context, const QString& fallback);

} // namespace orbvane
