#pragma once

#include <QString>

#include <optional>

namespace orbvane::devtool {

class DevtoolContext;

// "panel drive SCREEN": one file-server panel's view-model over --prefs and
// --keychain (the slot's folder set to ROOT when given, the account server
// at API_BASES), driven by commands on stdin, one JSON line answered each.
int drivePanel(DevtoolContext& ctx, const QString& screen, const std::optional<QString>& root,
               const std::optional<QString>& apiBases);

} // namespace orbvane::devtool
