#include "core/routing/split_tunnel_config.h"

#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"

#include <QHashFunctions>

namespace orbvane {

namespace {
const QStringList& modeNames()
{
    static const QStringList list{QStringLiteral("exclude"), QStringLiteral("include")};
    return list;
}
} // namespace

QString splitTunnelModeName(SplitTunnelMode mode)
{
    return modeNames().at(int(mode));
}

QString toString(SplitTunnelMode mode)
{
    return QStringLiteral("SplitTunnelMode.") + splitTunnelModeName(mode);
}

nlohmann::ordered_json SplitTunnelConfig::toJson() const
{
    nlohmann::ordered_json json;
    json["enabled"] = enabled;
    json["mode"] = splitTunnelModeName(mode);
    json["packages"] = packages;
    return json;
}

SplitTunnelConfig SplitTunnelConfig::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields fields(json, QStringLiteral("SplitTunnelConfig"));
    SplitTunnelConfig config;
    config.enabled = fields.boolean("enabled", false);
    const auto& mode = fields.raw("mode");
    if (!mode.is_null())
        config.mode = SplitTunnelMode(enumIndexFromJson(mode, modeNames()));
    config.packages = fields.textList("packages", {});
    return config;
}

QString SplitTunnelConfig::toString() const
{
    return QStringLiteral("SplitTunnelConfig(enabled: %1, mode: %2, packages: %3)")
        .arg(enabled ? QStringLiteral("true") : QStringLiteral("false"), orbvane::toString(mode), listToText(packages));
}

size_t qHash(const SplitTunnelConfig& config, size_t seed)
{
    return qHashMulti(seed, config.enabled, int(config.mode), config.packages);
}

} // namespace orbvane
