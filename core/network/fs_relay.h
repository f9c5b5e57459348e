#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// A relay the file server can use, with its region and its weight in the
// pick.
struct FsRelay {
    QString host;
    QString region;
    qint64 weight = 1;

    friend bool operator==(const FsRelay&, const FsRelay&) = default;

    // Reads the account server's object: keys it does not name are
    // ignored; a required key missing or any value of the wrong JSON type is
    // a JsonTypeError.
    static FsRelay fromJson(const nlohmann::ordered_json& json);
    // The server's keys, in the order above.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

} // namespace orbvane
