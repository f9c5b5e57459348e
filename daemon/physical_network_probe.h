#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orbvane::daemon {

// The physical network the machine is on, as one look at it found it.
struct PhysicalNetwork {
    // The primary interface.
    std::string interfaceName;
    // Its IPv4 networks, each as address + "/" + prefix length.
    std::vector<std::string> networks;
    std::optional<std::string> gateway;
    // The gateway's hardware address; nothing while the system has not
    // resolved it (yet).
    std::optional<std::string> gatewayMac;

    // interface|net1,net2|gateway=G|gatewayMac=M
    std::string key() const;
    // Whether this look shows another network than earlier did: another
    // interface, networks or gateway, or another gateway hardware address.
    // An address only one of the two looks found tells nothing: the system
    // often resolves it only after the network came up, and may forget it
    // again while nothing changed.
    bool differsFrom(const PhysicalNetwork& earlier) const;

    friend bool operator==(const PhysicalNetwork&, const PhysicalNetwork&) = default;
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
