#pragma once

#include "core/models/server.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

class SingBoxConfigBuilder;

// The "route" section of the engine configuration. Rule order matters: the
// engine applies the first rule that matches, and the helper daemon finds
// the home-LAN rule as the one right before the private-range bypass.
class SingBoxRoute {
public:
    static constexpr const char* kGeoipRuPlaceholder = "__GEOIP_RU_SRS__";
    static constexpr const char* kGeositeAdsPlaceholder = "__GEOSITE_ADS_SRS__";

    // `servers` is the builder's list after dropping repeated ids.
    SingBoxRoute(const SingBoxConfigBuilder& inputs, const ServerList& servers);

    nlohmann::ordered_json build(const QString& defaultTag, const QStringList& altProbeTags) const;

    // Plain host names only: letters, digits, ".", "_" and "-".
    static bool domainOk(const QString& text);

private:
    // The home-LAN entries that are networks the engine can read.
    QStringList homeLanNetworks() const;
    std::optional<QString> russiaOutboundTag() const;
    std::optional<QString> tagOfServer(const std::optional<QString>& id) const;
    void addForcedTunnelRules(nlohmann::ordered_json& rules, const QString& defaultTag) const;
    void addRussiaRules(nlohmann::ordered_json& rules, const QString& tag) const;
    void addAdBlockRules(nlohmann::ordered_json& rules) const;

    const SingBoxConfigBuilder& _inputs;
    const ServerList& _servers;
};

} // namespace orbvane
