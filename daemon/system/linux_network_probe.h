#pragma once

#include "daemon/physical_network_probe.h"

namespace orbvane::daemon {

// Linux: the primary interface is the physical (Ethernet-type) interface of
// the main table's best default route (/proc/net/route); its gateway comes
// from the same route and the gateway's hardware address from the kernel's
// neighbour table (/proc/net/arp). The table is read as it stands: no probe
// packet is sent to fill it, so a gateway not yet resolved has no hardware
// address until a later look finds one (which alone is no new network).
class LinuxNetworkProbe : public PhysicalNetworkProbe {
public:
    std::optional<PhysicalNetwork> current() override;
};

} // namespace orbvane::daemon
