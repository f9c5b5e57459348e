#pragma once

#include "daemon/key_pair.h"
#include "daemon/own_server_engine.h"
#include "daemon/system/system_tools.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace orbvane::daemon {

class CommandRunner;
class DaemonLog;
class NatRouting;
class Scheduler;
class SupportFolder;

// The user's own WireGuard server: sing-box from bin/ on the configuration
// the app sends ("run/self-server-wg.json"), with the clients' network
// translated out of this machine by the NAT routing, restarted by a 5 s
// supervision tick when it dies and brought back by restoreIfWanted()
// after a daemon restart ("run/self-server-wg.wanted": port, home network,
// clients' network and "1" or "0" for home access, one per line). Log
// lines go under "wgserver".
//
// _lock (recursive) is held through start, stop and status, every routing
// tool they run and the supervision tick; it is taken with no other lock of
// the daemon held and, held, takes only the log's.
class WgServer {
public:
    static constexpr const char* kConfigName = "self-server-wg.json";
    static constexpr const char* kMarkerName = "self-server-wg.wanted";
    static constexpr const char* kRecordName = "self-server-wg.pid";

    // The parameters of the last successful start.
    struct Wanted {
        std::int64_t port = 0;
        std::string lan;
        std::string wgnet;
        bool allowLan = false;
    };

    // Everything given outlives the server.
    WgServer(const SupportFolder& folder, DaemonLog& log, CommandRunner& runner, SystemTools tools, NatRouting& nat,
             Scheduler& scheduler, OwnServerTimings timings = {});
    WgServer(const WgServer&) = delete;
    WgServer& operator=(const WgServer&) = delete;

    // Starts (or restarts) the server on the UDP port; "" on success, else
    // "port_busy" or "start_failed". A port outside 1..65535, a wgnet that
    // is no IPv4 network in CIDR form or a lan that is neither empty nor
    // one are refused before anything is stopped, written or run.
    std::string start(const std::string& config, std::int64_t port, const std::string& lan, const std::string& wgnet,
                      bool allowLan);
    // Ends the server and clears the routing (always, also when nothing
    // ran); without keepWanted it is also forgotten, which only WGSTOP does.
    void stop(bool keepWanted = false);
    std::string status();
    // A WireGuard key pair from "sing-box generate wg-keypair".
    std::optional<KeyPair> genKeys();
    // At daemon start: starts the server the marker names, as restoring
    // the proxy server does.
    void restoreIfWanted();

private:
    void monitorTick();
    void allowThroughFirewall();

    const SupportFolder& _folder;
    DaemonLog& _log;
    CommandRunner& _runner;
    const SystemTools _tools;
    NatRouting& _nat;

    std::recursive_mutex _lock;
    std::optional<Wanted> _wanted;
    // Last, so it is destroyed first: its tick uses the members above.
    OwnServerEngine _engine;
};

} // namespace orbvane::daemon
