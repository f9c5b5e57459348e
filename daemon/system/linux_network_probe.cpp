/*
 * Finds the physical network behind the default route. current() takes the default routes from the
 * kernel's table in order of metric, picks the first on a physical interface, and adds that
 * interface's IPv4 networks and the gateway's hardware address. The address comes from running a
 * neighbour lookup, repeated once after a packet has been sent to the gateway. Nothing is cached,
 * so each call reads the system afresh.
 */
#include "daemon/system/linux_network_probe.h"

#include "daemon/framing.h"
#include "daemon/system/command_runner.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <utility>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace orbvane::daemon {

namespace {

struct DefaultRoute {
    std::string interfaceName;
    std::string gateway;
    long metric = 0;
};

bool isPhysical(const std::string& name)
{
    // ARPHRD_ETHER covers wired and Wi-Fi; ARPHRD_RAWIP (519) mobile modems.
    std::ifstream in("/sys/class/net/" + name + "/type");
    int type = 0;
    if (!(in >> type) || (type != 1 && type != 519))
        return false;
    std::ifstream tun("/sys/class/net/" + name + "/tun_flags");
    // Only tun and tap devices have tun_flags. A tap device also reports the Ethernet type, so the
    // type alone would let it through.
    return !tun.good();
}

std::vector<DefaultRoute> defaultRoutes()
{
    std::vector<DefaultRoute> routes;
    std::ifstream in("/proc/net/route");
    std::string line;
    // The first line holds the column titles.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refs, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask))
            continue;
        if (destination != "00000000" || mask != "00000000")
            continue;
        in_addr address{};
        // The kernel prints the address word as it lies in memory, so it is stored without a byte
        // order change: on a little-endian machine "0101A8C0" becomes 192.168.1.1.
        address.s_addr = static_cast<in_addr_t>(std::stoul(gateway, nullptr, 16));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address, text, sizeof text);
        // A zero gateway means a route straight onto the link and is kept as an empty text.
        routes.push_back({name, address.s_addr ? text : "", std::stol(metric)});
    }
    // Stable, so routes with equal metrics stay in the table's order.
    std::stable_sort(routes.begin(), routes.end(),
                     [](const DefaultRoute& a, const DefaultRoute& b) { return a.metric < b.metric; });
    return routes;
}

std::vector<std::string> ipv4Networks(const std::string& interfaceName)
{
    std::vector<std::string> networks;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return networks;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs may list entries without an address, so the pointer is tested before its
        // family is read.
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET || interfaceName != i->ifa_name ||
            !(i->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        const auto mask = reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        networks.push_back(std::string(text) + "/" + std::to_string(std::popcount(mask)));
    }
    ::freeifaddrs(list);
    return networks;
}

} // namespace

std::optional<std::string> resolvedMac(CommandRunner& runner, const ToolCall& call, const std::string& pattern)
{
    const CommandResult result = runner.run(call.path, call.args);
    if (!result.started || result.exitStatus != 0 || !isValidUtf8(result.output))
        return std::nullopt;
    std::smatch match;
    try {
        // A pattern without a group leaves match[1] unmatched, which counts as no result, as does
        // a malformed pattern.
        if (!std::regex_search(result.output, match, std::regex(pattern)) || !match[1].matched)
            return std::nullopt;
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
    std::string mac = match[1].str();
    for (auto& c : mac)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return mac;
}

LinuxNetworkProbe::LinuxNetworkProbe(CommandRunner& runner, SystemTools tools)
    : _runner(runner), _tools(std::move(tools))
{
}

std::optional<std::string> gatewayMac(CommandRunner& runner, const SystemTools& tools, const std::string& gateway,
                                      const std::string& interfaceName, const std::vector<std::string>& networks)
{
    const ToolCall lookup = tools.neighbourLookup(gateway, interfaceName);
    const std::string pattern = tools.neighbourPattern(interfaceName);
    if (auto mac = resolvedMac(runner, lookup, pattern))
        return mac;
    if (networks.empty())
        return std::nullopt;
    const ToolCall fill = tools.neighbourFill(networks.front().substr(0, networks.front().find('/')), gateway);
    // The result is ignored because the kernel resolves the neighbour in order to send at all,
    // even if no reply comes; the second lookup decides.
    runner.run(fill.path, fill.args);
    return resolvedMac(runner, lookup, pattern);
}

std::optional<PhysicalNetwork> LinuxNetworkProbe::current()
{
    for (const auto& route : defaultRoutes()) {
        // A tunnel may hold the best default route; the search then goes on to the next one.
        if (!isPhysical(route.interfaceName))
            continue;
        const auto networks = ipv4Networks(route.interfaceName);
        std::optional<std::string> gateway;
        if (!route.gateway.empty())
            gateway = route.gateway;
        const auto mac = gateway ? gatewayMac(_runner, _tools, *gateway, route.interfaceName, networks) : std::nullopt;
        return PhysicalNetwork{route.interfaceName, networks, gateway, mac};
    }
    return std::nullopt;
}

} // namespace orbvane::daemon
