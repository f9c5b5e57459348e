#pragma once

#include "daemon/physical_network_probe.h"
#include "daemon/system/system_tools.h"

#include <optional>
#include <string>

namespace orbvane::daemon {

class CommandRunner;

// Linux: the primary interface is the physical (Ethernet-type) interface of
// the main table's best default route (/proc/net/route); its gateway comes
// from the same route and the gateway's hardware address from the kernel's
// neighbour table through the system's tool; when the table has none yet,
// one ping from the interface's address fills it and the table is read
// again. A gateway still unresolved has no hardware address until a later
// look finds one (which alone is no new network).
class LinuxNetworkProbe : public PhysicalNetworkProbe {
public:
    // runner outlives the probe.
    LinuxNetworkProbe(CommandRunner& runner, SystemTools tools);
    std::optional<PhysicalNetwork> current() override;

private:
    CommandRunner& _runner;
    const SystemTools _tools;
};

// The first group of the first match of pattern in what call prints, in
// lower case; none when the tool fails, prints no UTF-8 or nothing matches.
std::optional<std::string> resolvedMac(CommandRunner& runner, const ToolCall& call, const std::string& pattern);

// The gateway's hardware address from the neighbour table; when unknown and
// the interface has an address (the first of networks, "a.b.c.d/p"), after
// one ping from there to fill the table.
std::optional<std::string> gatewayMac(CommandRunner& runner, const SystemTools& tools, const std::string& gateway,
                                      const std::string& interfaceName, const std::vector<std::string>& networks);

} // namespace orbvane::daemon
