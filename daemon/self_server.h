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
class Scheduler;
class SupportFolder;

// The user's own VLESS+Reality proxy server: Xray from bin/ on the
// configuration the app sends (stored unchanged as "run/self-server.json"),
// restarted by a 5 s supervision tick when it dies and brought back by
// restoreIfWanted() after a daemon restart ("run/self-server.wanted" holds
// the port of the last successful start). Log lines go under "selfserver".
//
// The server runs Xray as the daemon's user (root): unprivileged it could
// neither bind its port (443 by default) nor read its root-only
// configuration.
//
// _lock (recursive) is held through start, stop and status and through
// the supervision tick; it is taken with no other lock of the daemon held
// and, held, takes only the log's.
class SelfServer {
public:
    static constexpr const char* kConfigName = "self-server.json";
    static constexpr const char* kMarkerName = "self-server.wanted";
    static constexpr const char* kRecordName = "self-server.pid";

    // Everything given outlives the server.
    SelfServer(const SupportFolder& folder, DaemonLog& log, CommandRunner& runner, SystemTools tools,
               Scheduler& scheduler, OwnServerTimings timings = {});
    SelfServer(const SelfServer&) = delete;
    SelfServer& operator=(const SelfServer&) = delete;

    // Starts (or restarts) the server on the TCP port; "" on success, else
    // "port_busy" or "start_failed". A port outside 1..65535 is refused
    // before anything is stopped.
    std::string start(const std::string& config, std::int64_t port);
    // Ends the server; without keepWanted it is also forgotten (marker
    // removed), which only SRVSTOP does.
    void stop(bool keepWanted = false);
    // "running" or "stopped".
    std::string status();
    // An X25519 key pair from "xray x25519".
    std::optional<KeyPair> genKeys();
    // At daemon start: starts the server the marker names. A leftover Xray
    // of an earlier daemon on the port is ended only when the run folder's
    // record proves it is that one.
    void restoreIfWanted();

private:
    void monitorTick();
    void allowThroughFirewall();

    const SupportFolder& _folder;
    DaemonLog& _log;
    CommandRunner& _runner;
    const SystemTools _tools;

    std::recursive_mutex _lock;
    std::int64_t _wantedPort = 0;
    // Last, so it is destroyed first: its tick uses the members above.
    OwnServerEngine _engine;
};

} // namespace orbvane::daemon
