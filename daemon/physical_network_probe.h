#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orbvane::daemon {

// The physical network the machine is on: its primary interface and a key
// that changes when the interface, its IPv4 networks, the gateway or the
// gateway's hardware address change.
struct PhysicalNetwork {
    std::string interfaceName;
    std::string key;
};

class PhysicalNetworkProbe {
public:
    virtual ~PhysicalNetworkProbe() = default;
    // Nothing when there is no usable physical interface.
    virtual std::optional<PhysicalNetwork> current() = 0;

    // interface|net1,net2|gateway=G|gatewayMac=M with the networks sorted and
    // "unknown" for what could not be found.
    static std::string makeKey(const std::string& interfaceName, std::vector<std::string> networks,
                               const std::optional<std::string>& gateway, const std::optional<std::string>& gatewayMac);
};

} // namespace orbvane::daemon
