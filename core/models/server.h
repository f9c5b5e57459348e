#pragma once

#include "core/models/hysteria2_server.h"
#include "core/models/shadowsocks_server.h"
#include "core/models/trojan_server.h"
#include "core/models/tuic_server.h"
#include "core/models/vless_server.h"
#include "core/models/vmess_server.h"
#include "core/models/wireguard_server.h"

#include <QList>

#include <optional>
#include <variant>

namespace orbvane {

// A proxy server the tunnel can use: one of seven kinds. Compare with ==
// (same kind and every field equal); inspect with std::visit.
using Server = std::variant<WireGuardServer, VlessServer, ShadowsocksServer, TrojanServer, VmessServer, Hysteria2Server,
                            TuicServer>;
using ServerList = QList<Server>;

const QString& serverId(const Server& server);
const QString& serverName(const Server& server);
const QString& serverAddress(const Server& server);
int serverPort(const Server& server);
// The kind's "runtimeType" text ("wireGuard", "vless", ...).
QString serverRuntimeType(const Server& server);
// The engine tag of the server's outbound or endpoint: "srv-" + id.
QString outboundTag(const Server& server);
QString outboundTagForId(const QString& serverId);

// The kind's JSON object with "runtimeType" last.
nlohmann::ordered_json serverToJson(const Server& server);
// Builds the kind named by "runtimeType". An unknown or missing kind is a
// JsonConversionError with the message 'Invalid union type "x"!' (null
// when missing); a missing required or mistyped field a JsonTypeError.
Server serverFromJson(const nlohmann::ordered_json& json);
// "Server.<kind>(id: …, …)".
QString serverToString(const Server& server);
// A copy with the id and/or name replaced.
Server copyServerWith(const Server& server, const std::optional<QString>& id, const std::optional<QString>& name);

size_t qHash(const Server& server, size_t seed = 0);

} // namespace orbvane
