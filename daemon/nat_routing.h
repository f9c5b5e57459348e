#pragma once

#include <string>

namespace orbvane::daemon {

// The WireGuard server's way out: IP forwarding and the address
// translation of the clients' network (wgnet) to the outgoing interface,
// with the home network (lan, may be empty) kept out of the translation and,
// unless allowLan, blocked. Called only by WgServer under its lock; the
// texts are canonical networks ("a.b.c.d/p"). A server whose rules did not
// load would run without the isolation it promised, so apply() reports
// that.
class NatRouting {
public:
    virtual ~NatRouting() = default;
    // An empty text when the rules are loaded, else why they are not (the
    // server then calls clear()).
    virtual std::string apply(const std::string& wgnet, const std::string& lan, bool allowLan) = 0;
    // Removes the rules and puts IP forwarding back (see IpForwarding).
    virtual void clear() = 0;
};

} // namespace orbvane::daemon
