#pragma once

#include "core/models/server.h"
#include "core/routing/ad_block_mode.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// Writes the complete client configuration of the sing-box engine for one
// connection. Fill the inputs, then call buildJson() or buildJsonString()
// (the text the daemon gets). Ids that name no server of the list are
// passed over; there is no failure path.
class SingBoxConfigBuilder {
public:
    static constexpr const char* kAutoSelectTag = "auto-select";
    static constexpr const char* kDirectTag = "direct";
    // The url-test group's check address: answers HTTP 204.
    static constexpr const char* kUrlTestUrl = "https://www.youtube.com/generate_204";
    static constexpr int kMaxAltProbes = 3;
    static constexpr int kProbePort = 10809;

    // Become outbounds in this order; a later entry with an id seen before
    // is dropped.
    ServerList servers;
    std::optional<QString> selectedServerId;
    // Traffic no rule claims goes direct.
    bool directDefault = false;
    QStringList homeLanCidrs;
    std::optional<QString> homeLanServerId;
    AdBlockMode adBlockMode = AdBlockMode::off;
    bool ruDirect = false;
    std::optional<QString> ruServerId;
    QStringList ruDomains;
    // Sends the whole .ru, .su and .рф zones the Russian way.
    bool ruWideDomains = false;
    QStringList forceTunnel;
    // MTU of the TUN inbound and of WireGuard endpoints that name none.
    int tunMtu = 1280;
    QString logLevel = QStringLiteral("warn");
    // The url-test group's pool (WireGuard servers never join it).
    QStringList autoPoolIds;
    // Alternative candidates, each probed through its own local SOCKS
    // inbound (at most three).
    QStringList altProbeIds;

    nlohmann::ordered_json buildJson() const;
    // buildJson() as text with a two-space indent.
    QString buildJsonString() const;
};

} // namespace orbvane
