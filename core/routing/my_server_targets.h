#pragma once

#include "core/models/server.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// The servers an automatic pick may use: with the automatic foreign default
// and no home route, the user's own servers are left out.
ServerList serversForMyServerMode(const std::optional<QString>& homeRouteServerId,
                                  const std::optional<QString>& defaultServerId, const QStringList& myServerIds,
                                  const ServerList& servers);

// The target the own-server screen's connect button preselects. Throws
// ArgumentError("must not be empty") for an empty `ownServerIds`.
QString myServerPickerDefaultTarget(const std::optional<QString>& homeRouteServerId,
                                    const std::optional<QString>& defaultServerId, const QStringList& ownServerIds);

} // namespace orbvane
