#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

namespace orbvane::daemon {

// The home servers' probe addresses the app keeps in its user's preference
// file, read by root: only a regular file owned by that user (no link, no
// device), at most 16 MiB, of which only the probe list is kept (see
// readProbeList: the rest is walked through with a bounded depth, so no
// file costs more than its size); nothing of it is ever logged.
class LanProbePreferences {
public:
    // user: the app's user (none, or 0 for root: no preferences); file: the
    // preference file, else "<user's home>/.config/com.halvoraconnect.app.json".
    LanProbePreferences(std::optional<uid_t> user, std::optional<std::string> file = std::nullopt);

    // What follows "<serverId>=" in the first entry of the probe list that
    // begins with it (possibly empty).
    std::optional<std::string> probeFor(const std::string& serverId) const;

    static constexpr const char* kProbeListKey = "pref.orbvane.selfserver.lan_probes.v1";
    static constexpr long kMaxFileSize = 16L * 1024 * 1024;

private:
    std::optional<std::string> readFile() const;

    const std::optional<uid_t> _user;
    const std::optional<std::string> _file;
};

} // namespace orbvane::daemon
