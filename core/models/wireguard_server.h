#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// A WireGuard peer: the tunnel's own keys and addresses and the server's public key.
// Fields default to what a stored object without the key reads as.
struct WireGuardServer {
    static constexpr const char* kRuntimeType = "wireGuard";

    QString id;
    QString name;
    QString address;
    int port = 0;
    QString privateKey;
    QString peerPublicKey;
    std::optional<QString> preSharedKey;
    QStringList localAddresses = {QStringLiteral("10.0.0.2/32")};
    QStringList allowedIps = {QStringLiteral("0.0.0.0/0"), QStringLiteral("::/0")};
    QStringList dns;
    std::optional<int> mtu;
    std::optional<int> persistentKeepalive;

    friend bool operator==(const WireGuardServer&, const WireGuardServer&) = default;

    // The fields in declaration order, then "runtimeType".
    nlohmann::ordered_json toJson() const;
    // Throws JsonTypeError for a missing required or mistyped field.
    static WireGuardServer fromJson(const nlohmann::ordered_json& json);
    // "Server.wireGuard(id: …, …)".
    QString toString() const;
};

} // namespace orbvane
