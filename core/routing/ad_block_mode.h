#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// How ads are blocked; stored by its name.
enum class AdBlockMode { off, adguardDns, builtinDomains, geosite };

// "off", "adguardDns", "builtinDomains", "geosite".
QString adBlockModeName(AdBlockMode mode);
// Exactly one of the four names (case matters); anything else, or no name,
// is `off`.
AdBlockMode adBlockModeFromName(const std::optional<QString>& name);
// "AdBlockMode." + the name.
QString toString(AdBlockMode mode);

} // namespace orbvane
