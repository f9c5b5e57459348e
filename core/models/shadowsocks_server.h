#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// A Shadowsocks server.
// Fields default to what a stored object without the key reads as.
struct ShadowsocksServer {
    static constexpr const char* kRuntimeType = "shadowsocks";

    QString id;
    QString name;
    QString address;
    int port = 0;
    QString method;
    QString password;

    friend bool operator==(const ShadowsocksServer&, const ShadowsocksServer&) = default;

    // The fields in declaration order, then "runtimeType".
    nlohmann::ordered_json toJson() const;
    // Throws JsonTypeError for a missing required or mistyped field.
    static ShadowsocksServer fromJson(const nlohmann::ordered_json& json);
    // "Server.shadowsocks(id: …, …)".
    QString toString() const;
};

} // namespace orbvane
