#pragma once

#include "core/webdavclient/webdav_connection.h"

#include <QList>

namespace orbvane {

struct FileServerState;

// The connections as the connection list shows them: the entry of the
// user's own file servers first, while the slot has a relay address and a
// file-server password, then the saved ones (a saved entry with the
// own-servers id is never shown).
QList<WebDavConnection> shownWebDavConnections(const QList<WebDavConnection>& saved, const FileServerState& fileServer);

} // namespace orbvane
