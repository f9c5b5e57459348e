#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// A Hysteria2 server; only the "salamander" obfuscation is used.
// Fields default to what a stored object without the key reads as.
struct Hysteria2Server {
    static constexpr const char* kRuntimeType = "hysteria2";

    QString id;
    QString name;
    QString address;
    int port = 0;
    QString password;
    std::optional<QString> sni;
    bool insecure = false;
    QString obfs = QStringLiteral("");
    QString obfsPassword = QStringLiteral("");
    std::optional<int> upMbps;
    std::optional<int> downMbps;

    friend bool operator==(const Hysteria2Server&, const Hysteria2Server&) = default;

    // The fields in declaration order, then "runtimeType".
    nlohmann::ordered_json toJson() const;
    // Throws JsonTypeError for a missing required or mistyped field.
    static Hysteria2Server fromJson(const nlohmann::ordered_json& json);
    // "Server.hysteria2(id: …, …)".
    QString toString() const;
};

} // namespace orbvane
