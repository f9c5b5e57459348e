#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// A VMess server; `tls` equal to "tls" turns TLS on, anything else leaves it off.
// Fields default to what a stored object without the key reads as.
struct VmessServer {
    static constexpr const char* kRuntimeType = "vmess";

    QString id;
    QString name;
    QString address;
    int port = 0;
    QString uuid;
    int alterId = 0;
    QString cipher = QStringLiteral("auto");
    QString network = QStringLiteral("tcp");
    QString tls = QStringLiteral("");
    std::optional<QString> sni;
    QString path = QStringLiteral("");
    QString host = QStringLiteral("");
    QString serviceName = QStringLiteral("");

    friend bool operator==(const VmessServer&, const VmessServer&) = default;

    // The fields in declaration order, then "runtimeType".
    nlohmann::ordered_json toJson() const;
    // Throws JsonTypeError for a missing required or mistyped field.
    static VmessServer fromJson(const nlohmann::ordered_json& json);
    // "Server.vmess(id: …, …)".
    QString toString() const;
};

} // namespace orbvane
