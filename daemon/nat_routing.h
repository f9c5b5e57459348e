#pragma once

#include <string>

namespace orbvane::daemon {

// The WireGuard server's way out: IP forwarding and the address
// translation of the clients' network (wgnet) to the outgoing interface,
// with the home network (lan, may be empty) kept out of the translation and,
// unless allowLan, blocked. Called only by WgServer under its lock; the
// texts have passed its CIDR check. Tool failures are not reported: the
// server runs whether the rules took or not.
class NatRouting {
public:
    virtual ~NatRouting() = default;
    virtual void apply(const std::string& wgnet, const std::string& lan, bool allowLan) = 0;
    // Removes the rules and puts IP forwarding back (see IpForwarding).
    virtual void clear() = 0;
};

} // namespace orbvane::daemon
