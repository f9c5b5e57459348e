#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

// Whether the listed applications are kept out of the tunnel or are the only
// ones in it.
enum class SplitTunnelMode { exclude, include };

// The stored names in declaration order: "exclude", "include".
const QStringList& enumNames(SplitTunnelMode);
// "SplitTunnelMode." + the name.
QString toString(SplitTunnelMode mode);

struct SplitTunnelConfig {
    bool enabled = false;
    SplitTunnelMode mode = SplitTunnelMode::exclude;
    QStringList packages;

    friend bool operator==(const SplitTunnelConfig&, const SplitTunnelConfig&) = default;

    // Keys "enabled", "mode", "packages" in this order.
    nlohmann::ordered_json toJson() const;
    // Absent or null values take the defaults above. A mode other than
    // "exclude"/"include" is an ArgumentError; a value of the wrong JSON type
    // a JsonTypeError.
    static SplitTunnelConfig fromJson(const nlohmann::ordered_json& json);
    // "SplitTunnelConfig(enabled: …, mode: SplitTunnelMode.…, packages: […])".
    QString toString() const;
};

size_t qHash(const SplitTunnelConfig& config, size_t seed = 0);

} // namespace orbvane
