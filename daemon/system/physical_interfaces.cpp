/*
 * Reads the system's interface list and turns each usable IPv4 entry into an address with its
 * network, both in host byte order.
 */
#include "daemon/system/physical_interfaces.h"

#include <bit>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace orbvane::daemon {

bool isTunnelInterfaceName(const std::string& name)
{
    // rfind from position 0 tests the start only: "wg0" matches, "mywg0" does not.
    for (const char* prefix : {"utun", "tun", "wg"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

std::vector<PhysicalAddress> physicalIPv4Addresses()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::vector<PhysicalAddress> out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        // ifa_addr may be null for an interface without an address, so it is tested before its
        // family is read.
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK) || !i->ifa_addr ||
            i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask || isTunnelInterfaceName(i->ifa_name))
            continue;
        const std::uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        const std::uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        out.push_back({i->ifa_name, address, IPv4Cidr{address & mask, std::popcount(mask)}});
    }
    ::freeifaddrs(list);
    return out;
}

std::vector<IPv4Cidr> activePhysicalIPv4Networks()
{
    std::vector<IPv4Cidr> out;
    for (const auto& entry : physicalIPv4Addresses())
        out.push_back(entry.network);
    return out;
}

} // namespace orbvane::daemon
