#pragma once

#include "daemon/ipv4_cidr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbvane::daemon {

// One IPv4 address of an interface that is up and not loopback.
struct PhysicalAddress {
    std::string interfaceName;
    std::uint32_t address = 0;
    IPv4Cidr network;

    friend bool operator==(const PhysicalAddress&, const PhysicalAddress&) = default;
};

// The machine's physical IPv4 addresses, in the system's order: interfaces
// that are up, not loopback and not a tunnel (utun*, tun*, wg*). Empty when
// the list cannot be read.
std::vector<PhysicalAddress> physicalIPv4Addresses();
// Their networks, duplicates kept.
std::vector<IPv4Cidr> activePhysicalIPv4Networks();
// Whether a name is one of the tunnel interfaces never counted as physical.
bool isTunnelInterfaceName(const std::string& name);

} // namespace orbvane::daemon
