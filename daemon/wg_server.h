#pragma once

#include "daemon/own_server.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orbvane::daemon {

class NatRouting;

// The user's own WireGuard server: sing-box from bin/ on the configuration
// the app sends ("run/self-server-wg.json"), with the clients' network
// translated out of this machine by the NAT routing, restarted by a 5 s
// supervision tick when it dies and brought back by restoreIfWanted()
// after a daemon restart ("run/self-server-wg.wanted": port, home network,
// clients' network and "1" or "0" for home access, one per line). Log
// lines go under "wgserver". The routing tools run under the server's
// lock; a stop always clears the routing, also when nothing ran.
class WgServer final : public OwnServer {
public:
    static constexpr const char* kConfigName = "self-server-wg.json";
    static constexpr const char* kMarkerName = "self-server-wg.wanted";
    static constexpr const char* kRecordName = "self-server-wg.pid";

    // Everything given outlives the server.
    WgServer(const SupportFolder& folder, DaemonLog& log, CommandRunner& runner, SystemTools tools, NatRouting& nat,
             Scheduler& scheduler, OwnServerTimings timings = {});
    ~WgServer();

    // Starts (or restarts) the server on the UDP port; "" on success, else
    // "port_busy", "start_failed" or "config_refused". A port outside
    // 1..65535, a wgnet that is no IPv4 network in CIDR form, a lan that is
    // neither empty nor one, and a configuration naming files sing-box may
    // not touch (see EngineConfigConfinement) are refused before anything
    // is stopped, written or run. The key pair comes from "sing-box generate
    // wg-keypair".
    std::string start(const std::string& config, std::int64_t port, const std::string& lan, const std::string& wgnet,
                      bool allowLan);

private:
    std::optional<std::int64_t> markerPort(const std::string& marker) const override;
    void startFromMarker(const std::string& config, const std::string& marker) override;
    void releaseNetwork() override;

    NatRouting& _nat;
};

} // namespace orbvane::daemon
