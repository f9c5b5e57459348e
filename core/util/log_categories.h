#pragma once

#include <QLoggingCategory>

namespace orbvane {

// One logging category per area of the app library. Debug lines are off
// unless enabled, e.g. QT_LOGGING_RULES="orbvane.net.debug=true"; info and
// above are on.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcFileServer)
Q_DECLARE_LOGGING_CATEGORY(lcHttp)
Q_DECLARE_LOGGING_CATEGORY(lcNet)
Q_DECLARE_LOGGING_CATEGORY(lcRelay)
Q_DECLARE_LOGGING_CATEGORY(lcRouting)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcVpn)
Q_DECLARE_LOGGING_CATEGORY(lcWebDav)

} // namespace orbvane
