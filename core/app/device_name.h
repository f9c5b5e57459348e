#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// The name this device is registered under with the account server, and
// the test that tells a name the app made up (which it may replace) from
// one the user chose.

// The system user name, trimmed and cut to 64 characters, unless it is
// empty or "localhost" (any letter case); then defaultDeviceName().
QString pickDeviceName(const QString& clientId, const std::optional<QString>& userName);
// "Halvora Connect " and the first 4 characters of the client id.
QString defaultDeviceName(const QString& clientId);
// Starts (after trimming, letter case kept) with "Halvora Connect ",
// "Halvora VPN " or "Orbvane ".
bool isAutoDeviceName(const QString& name);

} // namespace orbvane
