#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// A TUIC server; `alpn` is one protocol name.
// Fields default to what a stored object without the key reads as.
struct TuicServer {
    static constexpr const char* kRuntimeType = "tuic";

    QString id;
    QString name;
    QString address;
    int port = 0;
    QString uuid;
    QString password;
    std::optional<QString> sni;
    QString congestionControl = QStringLiteral("bbr");
    bool insecure = false;
    QString alpn = QStringLiteral("h3");

    friend bool operator==(const TuicServer&, const TuicServer&) = default;

    // The fields in declaration order, then "runtimeType".
    nlohmann::ordered_json toJson() const;
    // Throws JsonTypeError for a missing required or mistyped field.
    static TuicServer fromJson(const nlohmann::ordered_json& json);
    // "Server.tuic(id: …, …)".
    QString toString() const;
};

} // namespace orbvane
