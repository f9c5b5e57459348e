#pragma once

#include <QByteArray>

namespace orbvane {

// Whether a header field (any case) belongs to one connection and so is
// never carried on by a relay or a bridge: Connection, Keep-Alive,
// Proxy-Connection, TE, Transfer-Encoding and Upgrade. A body is framed
// anew on each hop, so its old framing must not travel with it.
bool isHopByHop(const QByteArray& name);

} // namespace orbvane
