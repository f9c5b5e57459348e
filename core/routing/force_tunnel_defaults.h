#pragma once

#include <QStringList>

namespace orbvane {

// Destinations that always go through the tunnel until the account server
// sends its own list: domain names of services commonly blocked or throttled
// on the way out, then the IPv4 ranges of the messengers that are reached by
// address. Grouped by service, in a fixed order.
const QStringList& builtinForceTunnelList();

} // namespace orbvane
