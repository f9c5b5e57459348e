#pragma once

#include "core/selfserver/self_server_state.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// The colour a status line is drawn in.
enum class StatusRole { muted, tertiary, primary, error };

// "muted", "tertiary", "primary", "error".
QString statusRoleName(StatusRole role);

// The catalogue key of a server's run state; stopping reads as starting.
const char* runStateKey(SelfServerRunState run);
StatusRole runStateRole(SelfServerRunState run);
const char* errorKey(SelfServerError error);

// A typed whole number, trimmed, inside [low, high]; none for anything else
// (empty, not a number, out of range).
std::optional<int> parseNumberIn(const QString& text, int low, int high);
// A TCP or UDP port: 1..65535.
std::optional<int> parsePort(const QString& text);
// A WireGuard tunnel MTU: 1280..1500.
std::optional<int> parseWgMtu(const QString& text);

// What the paste dialog starts with for the clipboard's text: the trimmed
// text when it is a vless:// link or a WireGuard configuration, else empty.
QString pastePrefill(const QString& clipboard);

// The connect row's special target: internet through the automatic foreign
// choice, no own server.
inline constexpr const char* kWithoutOwnServer = "__auto_foreign__";

// The connect row's target: PICKED when it is "__auto_foreign__" or still
// an own server, else the preselection.
QString connectTarget(const std::optional<QString>& picked, const std::optional<QString>& homeRouteId,
                      const std::optional<QString>& defaultId, const QStringList& ownIds);

// What stands for a value that is not there: "—".
QString noValueText();

// The connect row stands side by side from this width on.
inline constexpr int kConnectRowSideBySideWidth = 560;

// A server tile's actions stand beside its title from this width on;
// below it they move under the title.
inline constexpr int kTileActionsInlineWidth = 560;

} // namespace orbvane
