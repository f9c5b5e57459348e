#pragma once

#include "daemon/nat_routing.h"
#include "daemon/system/ip_forwarding.h"
#include "daemon/system/system_tools.h"

#include <string>

namespace orbvane::daemon {

class CommandRunner;
class DaemonLog;

// Where the pf form keeps its files.
struct PfPaths {
    // The system's pf configuration, patched once; its one-time backup lies
    // beside it with ".orbvane-backup" appended.
    std::string pfConf = "/etc/pf.conf";
    // The anchor's rule file: the running server's rules, empty after a
    // clear.
    std::string anchor = "/etc/pf.anchors/orbvane-wg";

    std::string backup() const { return pfConf + ".orbvane-backup"; }
};

// The macOS form: the packet filter's anchor "orbvane-wg", hooked into
// pf.conf once, loaded with pfctl; IP forwarding through
// "net.inet.ip.forwarding". Log lines go under "wgserver".
class PfNatRouting : public NatRouting {
public:
    static constexpr const char* kAnchorName = "orbvane-wg";

    // runner and log outlive this; runFd: the run folder (see IpForwarding).
    PfNatRouting(CommandRunner& runner, SystemTools tools, DaemonLog& log, int runFd, PfPaths paths = {});

    std::string apply(const std::string& wgnet, const std::string& lan, bool allowLan) override;
    void clear() override;

    // The interface of the default route as route names it, else "en0".
    std::string defaultInterface();

private:
    void ensurePfConfPatched();

    CommandRunner& _runner;
    const SystemTools _tools;
    DaemonLog& _log;
    const PfPaths _paths;
    IpForwarding _forwarding;
};

} // namespace orbvane::daemon
