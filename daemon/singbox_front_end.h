#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbvane::daemon {

// Xray offers only a local SOCKS port, so in the Xray mode sing-box runs in
// front of it: it owns the TUN interface, answers DNS and hands tunnelled
// connections to that port, while the engines and the servers' own
// addresses stay outside the tunnel.

// splitMode "include": only splitProcs use the tunnel; "exclude": they
// bypass it; anything else: no split. bypassIps come from extractServerIps.
std::string buildSingBoxConfig(std::int64_t socksPort, const std::vector<std::string>& dnsServers,
                               const std::string& splitMode, const std::vector<std::string>& splitProcs,
                               const std::vector<std::string>& bypassIps, bool blockQuic);

// A JSON list of texts; only backslashes and double quotes are escaped.
std::string jsonStrArray(const std::vector<std::string>& items);

// The dotted IPv4 addresses of the configuration's "endpoint" (port cut
// off) and "address" members, each once, read from the text as it stands.
std::vector<std::string> extractServerIps(const std::string& config);

// The protocol of the default server's outbound, else of the first one.
std::optional<std::string> extractDefaultProtocol(const std::string& config);

} // namespace orbvane::daemon
