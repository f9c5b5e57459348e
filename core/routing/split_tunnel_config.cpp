/*
 * One field table drives the JSON, text and hash forms of the split-tunnel settings, so the three
 * cover the same fields under the same names. A new field needs its line in the table to reach
 * them.
 */
#include "core/routing/split_tunnel_config.h"

#include "core/models/record_fields.h"

namespace orbvane {

namespace {

constexpr RecordFields kSplitTunnelConfigFields{
    "SplitTunnelConfig",
    field("enabled", &SplitTunnelConfig::enabled),
    field("mode", &SplitTunnelConfig::mode),
    field("packages", &SplitTunnelConfig::packages),
};

} // namespace

const QStringList& enumNames(SplitTunnelMode)
{
    // toString() indexes this list with the enumerator's value: include is 1 and gives the second
    // name. Both must keep the same order.
    static const QStringList list{QStringLiteral("exclude"), QStringLiteral("include")};
    return list;
}

QString toString(SplitTunnelMode mode)
{
    return QStringLiteral("SplitTunnelMode.") + enumNames(mode).at(int(mode));
}

nlohmann::ordered_json SplitTunnelConfig::toJson() const
{
    return recordToJson(kSplitTunnelConfigFields, *this);
}

SplitTunnelConfig SplitTunnelConfig::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kSplitTunnelConfigFields, json);
}

QString SplitTunnelConfig::toString() const
{
    return recordToText(kSplitTunnelConfigFields, *this);
}

size_t qHash(const SplitTunnelConfig& config, size_t seed)
{
    return recordHash(kSplitTunnelConfigFields, config, seed);
}

} // namespace orbvane
