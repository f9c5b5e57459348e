#pragma once

#include "daemon/command_table.h"

#include <mutex>
#include <string>

namespace orbvane::daemon {

class BootVpn;
class SelfServer;
class Tunnel;
class WgServer;

// The own servers the daemon answers for.
struct OwnServers {
    SelfServer& proxy;
    WgServer& wireGuard;
};

// What the daemon answers: runs a request through the command table and
// keeps the controller connection, whose end stops the tunnel unless the
// boot VPN keeps it. The handlers are named by the table's rows; each
// returns the whole reply. Callable from any connection's thread.
class DaemonCommands {
public:
    DaemonCommands(Tunnel& tunnel, BootVpn& bootVpn, OwnServers servers);

    // The reply to one request arriving on connection.
    std::string dispatch(int connection, const std::string& payload);
    // The connection ended; the tunnel stops when it was the controller.
    void connectionEnded(int connection);

    std::string start(const CommandRequest& request);
    std::string bootVpnGet(const CommandRequest& request);
    std::string bootVpnSet(const CommandRequest& request);
    std::string stop(const CommandRequest& request);
    std::string status(const CommandRequest& request);
    std::string getLogs(const CommandRequest& request);
    std::string clearLogs(const CommandRequest& request);
    std::string xrayVersion(const CommandRequest& request);
    std::string wgStart(const CommandRequest& request);
    std::string wgStop(const CommandRequest& request);
    std::string wgStatus(const CommandRequest& request);
    std::string wgKeys(const CommandRequest& request);
    std::string srvStart(const CommandRequest& request);
    std::string srvStop(const CommandRequest& request);
    std::string srvStatus(const CommandRequest& request);
    std::string genKeys(const CommandRequest& request);

private:
    void becomeController(int connection);

    Tunnel& _tunnel;
    BootVpn& _bootVpn;
    const OwnServers _servers;

    // Taken alone.
    std::mutex _controlLock;
    int _controller = -1;
};

} // namespace orbvane::daemon
