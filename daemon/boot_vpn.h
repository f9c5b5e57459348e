#pragma once

#include "daemon/daemon_paths.h"
#include "daemon/delayed_task.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace orbvane::daemon {

class Tunnel;

// Keeps the VPN up without the app: remembers the last valid START frame,
// stores it as the boot profile ("run/boot/vpn-start", owner-only) while
// the boot VPN is enabled, reloads it at daemon start, and from a retry
// timer restarts the tunnel whenever it is down until a STOP pauses it.
//
// _lock is held across every tunnel start and stop made here; it comes
// before the tunnel's own locks.
class BootVpn {
public:
    BootVpn(DaemonPaths paths, Tunnel& tunnel, Scheduler& scheduler,
            std::chrono::milliseconds retryInterval = std::chrono::seconds(5));
    BootVpn(const BootVpn&) = delete;
    BootVpn& operator=(const BootVpn&) = delete;

    // Starts the retry timer; its first tick is due at once.
    void startTimer();

    // START: an empty text or "invalid_boot_profile",
    // "boot_profile_write_failed" or the tunnel's failure text.
    std::string start(const std::string& frame);
    // BOOTVPNSET: an empty text or "connect_before_enabling_boot_vpn",
    // "boot_profile_write_failed".
    std::string setEnabled(bool on);
    // BOOTVPNGET: "1" or "0", a line feed, the owner slot of the remembered
    // START.
    std::string settings();
    // STOP: pauses the boot VPN and stops the tunnel.
    void stop();
    // The controller connection ended: stops the tunnel unless enabled.
    void clientDisconnected();

    std::string profilePath() const;

private:
    void load();
    std::string save(const std::optional<std::string>& frame);
    void timerTick();
    void tick();

    const DaemonPaths _paths;
    Tunnel& _tunnel;
    const std::chrono::milliseconds _retryInterval;

    std::mutex _lock;
    std::string _last;
    bool _enabled = false;
    bool _paused = false;

    bool _timerStarted = false;
    // Last, so it is destroyed first: a running tick uses the members above.
    DelayedTask _retry;
};

} // namespace orbvane::daemon
