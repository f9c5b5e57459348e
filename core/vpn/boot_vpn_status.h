#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane {

// The daemon's boot VPN as the runner reports it: whether it is on, and the
// account slot that owns the remembered start.
struct BootVpnStatus {
    bool enabled = false;
    std::optional<QString> ownerSlot;

    friend bool operator==(const BootVpnStatus&, const BootVpnStatus&) = default;

    // The runner's text ("0" when none): lines split at "\n"; on when the
    // first is "1"; the owner is a second line that is not empty.
    static BootVpnStatus fromText(const std::optional<QString>& text);

    // Keys "enabled", "ownerSlot" (null when none).
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
