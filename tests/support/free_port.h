#pragma once

#include <QString>
#include <QtGlobal>

namespace orbvane::test {

// A loopback TCP port nothing listens on at the moment of asking.
quint16 freeLoopbackPort();
// An http base address on that port: a server that refuses connections.
QString closedLoopbackBase();

} // namespace orbvane::test
