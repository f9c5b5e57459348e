#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// A VLESS server, plain, TLS or Reality, over any transport.
// Fields default to what a stored object without the key reads as.
struct VlessServer {
    static constexpr const char* kRuntimeType = "vless";

    QString id;
    QString name;
    QString address;
    int port = 0;
    QString uuid;
    QString flow = QStringLiteral("");
    QString encryption = QStringLiteral("none");
    QString network = QStringLiteral("tcp");
    QString security = QStringLiteral("none");
    std::optional<QString> sni;
    std::optional<QString> publicKey;
    std::optional<QString> shortId;
    std::optional<QString> fingerprint;
    QString path = QStringLiteral("");
    QString host = QStringLiteral("");
    QString serviceName = QStringLiteral("");

    friend bool operator==(const VlessServer&, const VlessServer&) = default;

    // The fields in declaration order, then "runtimeType".
    nlohmann::ordered_json toJson() const;
    // Throws JsonTypeError for a missing required or mistyped field.
    static VlessServer fromJson(const nlohmann::ordered_json& json);
    // "Server.vless(id: …, …)".
    QString toString() const;
};

} // namespace orbvane
