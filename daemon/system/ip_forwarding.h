#pragma once

#include <string>

namespace orbvane::daemon {

class CommandRunner;

// The system's IPv4 forwarding switch as the WireGuard server's routing
// turns it on and back. The value found before the first turnOn() is kept
// in the run folder until restore(), so a daemon that restarts in between
// still puts back what the system had, not a fixed 0.
class IpForwarding {
public:
    // sysctl: the tool's path; key: "net.inet.ip.forwarding" (macOS) or
    // "net.ipv4.ip_forward" (Linux); runFd: the run folder, kept open by the
    // caller. runner outlives this.
    IpForwarding(CommandRunner& runner, std::string sysctl, std::string key, int runFd);

    // Notes the current value unless one is noted already, then sets 1.
    void turnOn();
    // Sets the noted value again and forgets it; with nothing noted (no
    // turnOn() since the last restore) it leaves forwarding alone.
    void restore();

    static constexpr const char* kSavedName = "self-server-wg.forwarding";

private:
    CommandRunner& _runner;
    const std::string _sysctl;
    const std::string _key;
    const int _runFd;
};

} // namespace orbvane::daemon
