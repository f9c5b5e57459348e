#pragma once

#include "daemon/engine_config_confinement.h"
#include "daemon/engine_launch.h"
#include "daemon/key_pair.h"
#include "daemon/own_server_engine.h"
#include "daemon/port_check.h"
#include "daemon/system/system_tools.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orbvane::daemon {

class CommandRunner;
class DaemonLog;
class Scheduler;
class SupportFolder;

// What tells one own server from the other: its engine, its files in the
// run folder, the port's protocol, its key command and the log lines that
// name it. Every line is logged under the engine launch's log tag.
struct OwnServerProfile {
    EngineLaunch launch;
    // How the engine reads its configuration.
    EngineFamily family;
    // The configuration (as the engine gets it), the marker of the last
    // successful start and the record of the running engine.
    const char* configName;
    const char* markerName;
    const char* recordName;
    PortProtocol protocol;
    // The engine's arguments that print a key pair, and how its output
    // names the public key.
    std::vector<std::string> keyArgs;
    PublicKeyName publicKeyName;
    // Log lines: an engine that ended within its start check, a restore at
    // daemon start, a stop that forgets the server.
    std::string diedAtOnceLine;
    std::string restoringLine;
    std::string stoppedLine;
};

// What the user's own servers (the proxy server and the WireGuard server)
// share: the engine with its 5 s supervision tick, the marker of the last
// successful start ("run/<marker>", also kept in memory), status, stop,
// key generation, the restore after a daemon restart and the firewall
// entry. A server class checks and starts its own requests and says how
// its marker reads.
//
// The lock (recursive) is held through start, stop and status and through
// the supervision tick; it is taken with no other lock of the daemon held
// and, held, takes only the log's and what releaseNetwork() takes.
class OwnServer {
public:
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    // "running" or "stopped".
    std::string status();
    // Ends the server and releases its network (always, also when nothing
    // ran); without keepWanted it is also forgotten (marker removed), which
    // only the stop command does.
    void stop(bool keepWanted = false);
    // A key pair from the engine's key command; nothing when it fails, does
    // not answer within the key time-out or the client on
    // watchedConnection leaves meanwhile.
    std::optional<KeyPair> genKeys(int watchedConnection = -1);
    // At daemon start: starts the server the marker names. A leftover
    // engine of an earlier daemon on the port is ended only when the run
    // folder's record proves it is that one.
    void restoreIfWanted();

protected:
    // Everything given outlives the server.
    OwnServer(const SupportFolder& folder, DaemonLog& log, CommandRunner& runner, SystemTools tools,
              Scheduler& scheduler, OwnServerTimings timings, OwnServerProfile profile);
    ~OwnServer();

    // The server's port from its marker; nothing when the marker names no
    // start.
    virtual std::optional<std::int64_t> markerPort(const std::string& marker) const = 0;
    // Starts the server again as its marker says.
    virtual void startFromMarker(const std::string& config, const std::string& marker) = 0;
    // After every stop of the engine, and after a start that failed once
    // the configuration was written.
    virtual void releaseNetwork() {}

    std::recursive_mutex& lock() { return _lock; }
    void log(const std::string& line);
    // The configuration as the engine may get it (see
    // EngineConfigConfinement; its log goes to "run/<config name without
    // .json>…log"); nothing, logged with the reason, when it is refused.
    std::optional<std::string> confined(const std::string& config);
    // Writes the configuration, owner-only (it holds private keys).
    bool writeConfig(const std::string& config);
    // Starts the engine on the written configuration; on success keeps and
    // writes `marker`, lets the engine through the firewall and starts the
    // supervision tick. "" on success, else "start_failed" (logged).
    std::string launch(const std::string& marker);
    // The first thing a server class's destructor does: no supervision
    // tick reaches the server after it.
    void endSupervision();

private:
    void monitorTick();
    void allowThroughFirewall();

    const SupportFolder& _folder;
    DaemonLog& _log;
    CommandRunner& _runner;
    const SystemTools _tools;
    const OwnServerProfile _profile;

    std::recursive_mutex _lock;
    std::optional<std::string> _wantedMarker;
    // Last, so it is destroyed first: its tick uses the members above.
    OwnServerEngine _engine;
};

} // namespace orbvane::daemon
