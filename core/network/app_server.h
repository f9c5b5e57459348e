#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane {

// One entry of the account's managed server list. `config` is what the
// share-link and configuration parsers read; the home screen tells the
// kinds "config", "config_ru" and "wg_provision" apart.
struct AppServer {
    qint64 id = 0;
    QString name;
    QString kind = QStringLiteral("config");
    QString config;
    qint64 weight = 1;
    std::optional<QString> region;
    bool isForeign = false;
    QString group;
    bool perDevice = false;
    bool isWhitelist = false;
    bool isProxy = false;

    friend bool operator==(const AppServer&, const AppServer&) = default;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static AppServer fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
