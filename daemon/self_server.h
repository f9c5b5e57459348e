#pragma once

#include "daemon/own_server.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orbvane::daemon {

// The user's own VLESS+Reality proxy server: Xray from bin/ on the
// configuration the app sends (stored as "run/self-server.json", unchanged
// unless its log outputs had to move into run/), restarted by a 5 s
// supervision tick when it dies and brought back by restoreIfWanted() after
// a daemon restart ("run/self-server.wanted" holds the port of the last
// successful start). Log lines go under "selfserver".
//
// The server runs Xray as the daemon's user (root): unprivileged it could
// neither bind its port (443 by default) nor read its root-only
// configuration.
class SelfServer final : public OwnServer {
public:
    static constexpr const char* kConfigName = "self-server.json";
    static constexpr const char* kMarkerName = "self-server.wanted";
    static constexpr const char* kRecordName = "self-server.pid";

    // Everything given outlives the server.
    SelfServer(const SupportFolder& folder, DaemonLog& log, CommandRunner& runner, SystemTools tools,
               Scheduler& scheduler, OwnServerTimings timings = {});
    ~SelfServer();

    // Starts (or restarts) the server on the TCP port; "" on success, else
    // "port_busy", "start_failed" or "config_refused". A port outside
    // 1..65535, and a configuration naming files Xray may not touch (see
    // EngineConfigConfinement), are refused before anything is stopped.
    // The key pair comes from "xray x25519".
    std::string start(const std::string& config, std::int64_t port);

private:
    std::optional<std::int64_t> markerPort(const std::string& marker) const override;
    void startFromMarker(const std::string& config, const std::string& marker) override;
};

} // namespace orbvane::daemon
