/*
 * Gives each declared logging category its one definition and the name that filter rules match; a
 * category declared in the header but not defined here fails to link once used.
 */
#include "core/util/log_categories.h"

namespace orbvane {

Q_LOGGING_CATEGORY(lcApp, "orbvane.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFileServer, "orbvane.fileserver", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHttp, "orbvane.http", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNet, "orbvane.net", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRelay, "orbvane.relay", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRouting, "orbvane.routing", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStorage, "orbvane.storage", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVpn, "orbvane.vpn", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWebDav, "orbvane.webdav", QtInfoMsg)

} // namespace orbvane
