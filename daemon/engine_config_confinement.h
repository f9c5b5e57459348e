#pragma once

#include "daemon/daemon_paths.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace orbvane::daemon {

// The two kinds of engine configuration the daemon hands on.
enum class EngineFamily { SingBox, Xray };

// A configuration as the engine may get it, or why it may not.
struct ConfinedConfig {
    // The text as it came when nothing had to change; else the JSON with
    // the log outputs moved into run/.
    std::string config;
    // Why the configuration is refused; empty when it is not.
    std::string refusal;
};

// What an engine the daemon runs as root may write, read and run, as its
// configuration names it. The configurations come from the allowed user:
// left alone, a log output naming "/etc/ld.so.preload" would have root
// write where that user chose. So the engine's log outputs are moved to
// files of the daemon's own choosing in run/ ("<stem>.log" for sing-box,
// "<stem>-access.log" and "<stem>-error.log" for Xray), and a configuration
// with any other field that names a file or a folder elsewhere is refused:
// what the engine only reads must lie in the support folder, what it
// writes (caches, downloaded interfaces, key logs, sockets) below run/ but
// outside run/boot/, what it runs in bin/. Keys are matched without regard
// to case, as the engines read them, and a key given twice in one object
// is refused, since the engine might take the other one.
class EngineConfigConfinement {
public:
    EngineConfigConfinement(const DaemonPaths& paths, EngineFamily family, std::string logStem);

    ConfinedConfig confine(const std::string& config) const;

    // Where a log output with this suffix ("", "-access", "-error") goes.
    std::string logPath(const std::string& suffix) const;

private:
    struct Check;

    const EngineFamily _family;
    const std::string _logStem;
    const std::string _supportDir;
    const std::string _binDir;
    const std::string _runDir;
    const std::string _bootDir;
    // The rows of the field table for this family, each with its pattern
    // split into keys.
    std::vector<std::pair<std::size_t, std::vector<std::string>>> _fields;
};

} // namespace orbvane::daemon
