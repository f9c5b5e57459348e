#pragma once

#include "daemon/physical_network_probe.h"
#include "daemon/system/system_tools.h"

namespace orbvane::daemon {

class CommandRunner;

// Linux: the primary interface is the physical (Ethernet-type) interface of
// the main table's best default route (/proc/net/route); its gateway comes
// from the same route and the gateway's hardware address from the ARP table
// (/proc/net/arp), after one ping to fill it when it is missing.
class LinuxNetworkProbe : public PhysicalNetworkProbe {
public:
    LinuxNetworkProbe(CommandRunner& runner, SystemTools tools);
    std::optional<PhysicalNetwork> current() override;

private:
    CommandRunner& _runner;
    const SystemTools _tools;
};

} // namespace orbvane::daemon
