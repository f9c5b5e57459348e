/*
 * Turns the server variant into the label and icon for its kind. serverKindLook visits the variant
 * and overload resolution picks the lookOf for the alternative it holds, so a new alternative in
 * Server needs its own overload here before the generic lambda compiles.
 */
#include "features/servers/server_kind_look.h"

namespace orbvane {
namespace {

using N = AppIcons::Name;

ServerKindLook lookOf(const WireGuardServer&)
{
    return {QStringLiteral("WireGuard"), N::Security};
}
ServerKindLook lookOf(const VlessServer&)
{
    return {QStringLiteral("VLESS"), N::Bolt};
}
ServerKindLook lookOf(const ShadowsocksServer&)
{
    return {QStringLiteral("Shadowsocks"), N::Key};
}
ServerKindLook lookOf(const TrojanServer&)
{
    return {QStringLiteral("Trojan"), N::Shield};
}
ServerKindLook lookOf(const VmessServer&)
{
    return {QStringLiteral("VMess"), N::Hub};
}
ServerKindLook lookOf(const Hysteria2Server&)
{
    return {QStringLiteral("Hysteria2"), N::RocketLaunch};
}
ServerKindLook lookOf(const TuicServer&)
{
    return {QStringLiteral("TUIC"), N::Lightning};
}

} // namespace

ServerKindLook serverKindLook(const Server& server)
{
    return std::visit([](const auto& kind) { return lookOf(kind); }, server);
}

} // namespace orbvane
