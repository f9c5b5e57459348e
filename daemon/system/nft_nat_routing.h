#pragma once

#include "daemon/nat_routing.h"
#include "daemon/system/ip_forwarding.h"
#include "daemon/system/system_tools.h"

#include <string>

namespace orbvane::daemon {

class CommandRunner;

// The Linux form: the table "ip orbvane_wg" loaded with "nft -f -" (a
// postrouting masquerade of wgnet out of the default route's interface,
// destinations in lan left out, and unless allowLan a forward drop from
// wgnet to lan), deleted on clear; IP forwarding through
// "net.ipv4.ip_forward".
class NftNatRouting : public NatRouting {
public:
    static constexpr const char* kTable = "orbvane_wg";

    // runner outlives this; runFd: the run folder (see IpForwarding).
    NftNatRouting(CommandRunner& runner, SystemTools tools, int runFd);

    std::string apply(const std::string& wgnet, const std::string& lan, bool allowLan) override;
    void clear() override;

    // The device of the default route as "ip -4 route show default" names
    // it, else "en0".
    std::string defaultInterface();

private:
    CommandRunner& _runner;
    const SystemTools _tools;
    IpForwarding _forwarding;
};

// The nft script that replaces the table with the rules for wgnet.
std::string nftRules(const std::string& wgnet, const std::string& lan, bool allowLan, const std::string& iface);

} // namespace orbvane::daemon
