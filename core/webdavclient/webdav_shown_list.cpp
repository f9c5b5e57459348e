/*
 * Builds the list to display from the saved connections and the file server's state, leaving both
 * unchanged.
 */
#include "core/webdavclient/webdav_shown_list.h"

#include "core/fileserver/file_server_state.h"

namespace orbvane {

QList<WebDavConnection> shownWebDavConnections(const QList<WebDavConnection>& saved, const FileServerState& fileServer)
{
    QList<WebDavConnection> shown;
    if (!fileServer.remoteToken().isEmpty() && !fileServer.config.password.isEmpty()) {
        // The name stays empty, so displayName falls back to the address.
        shown.append(WebDavConnection{WebDavConnection::kOwnServersId,
                                      {},
                                      fileServer.remoteUrl(),
                                      fileServer.config.username,
                                      fileServer.config.password});
    }
    for (const WebDavConnection& connection : saved) {
        // Skipped even when no entry was built above, so a stored copy cannot stand in for it.
        if (!connection.isOwnServers())
            shown.append(connection);
    }
    return shown;
}

} // namespace orbvane
