/*
 * Picks a parser by the text's link prefix and, when no prefix matches, reads the text as a
 * WireGuard configuration. An error thrown by a link's own parser goes straight to the caller,
 * with no second try as WireGuard.
 */
#include "core/vpn/server_config_parser.h"

#include "core/vpn/hysteria2_link.h"
#include "core/vpn/shadowsocks_link.h"
#include "core/vpn/trojan_link.h"
#include "core/vpn/tuic_link.h"
#include "core/vpn/vless_link.h"
#include "core/vpn/vmess_link.h"
#include "core/vpn/wireguard_conf.h"

namespace orbvane {

namespace {

std::optional<Server> parseLink(const QString& text)
{
    const auto has = [&](const char* scheme) { return text.startsWith(QLatin1String(scheme)); };
    if (has("vless://"))
        return parseVlessUri(text);
    if (has("ss://"))
        return parseShadowsocksUri(text);
    if (has("trojan://"))
        return parseTrojanUri(text);
    if (has("vmess://"))
        return parseVmessUri(text);
    if (has("hysteria2://") || has("hy2://"))
        return parseHysteria2Uri(text);
    if (has("tuic://"))
        return parseTuicUri(text);
    return std::nullopt;
}

} // namespace

Server parseServerConfig(const QString& text, const std::optional<QString>& overrideName)
{
    const auto trimmed = text.trimmed();
    auto server = parseLink(trimmed);
    if (!server)
        return parseWireGuardConf(trimmed, overrideName);
    if (overrideName)
        return copyServerWith(*server, std::nullopt, overrideName);
    return *server;
}

} // namespace orbvane
