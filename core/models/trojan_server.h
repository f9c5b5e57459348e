#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// A Trojan server.
// Fields default to what a stored object without the key reads as.
struct TrojanServer {
    static constexpr const char* kRuntimeType = "trojan";

    QString id;
    QString name;
    QString address;
    int port = 0;
    QString password;
    QString network = QStringLiteral("tcp");
    QString security = QStringLiteral("tls");
    std::optional<QString> sni;
    std::optional<QString> fingerprint;
    QString path = QStringLiteral("");
    QString host = QStringLiteral("");
    QString serviceName = QStringLiteral("");

    friend bool operator==(const TrojanServer&, const TrojanServer&) = default;

    // The fields in declaration order, then "runtimeType".
    nlohmann::ordered_json toJson() const;
    // Throws JsonTypeError for a missing required or mistyped field.
    static TrojanServer fromJson(const nlohmann::ordered_json& json);
    // "Server.trojan(id: …, …)".
    QString toString() const;
};

} // namespace orbvane
