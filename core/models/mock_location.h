#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// A location override: a named point in degrees.
struct MockLocation {
    QString name;
    double lat = 0;
    double lng = 0;

    friend bool operator==(const MockLocation&, const MockLocation&) = default;

    nlohmann::ordered_json toJson() const;
    // "lat" and "lng" must be numbers, "name" a text when present; anything
    // else throws JsonTypeError.
    static MockLocation fromJson(const nlohmann::ordered_json& json);

    QString encode() const;
    // Null, empty or unreadable text gives no location.
    static std::optional<MockLocation> decode(const std::optional<QString>& text);

    // Closer than a millionth of a degree in both coordinates; names aside.
    bool sameSpot(const MockLocation& other) const;

    // "Name (55.7558, 37.6173)"
    QString toString() const;
};

size_t qHash(const MockLocation& location, size_t seed = 0);

} // namespace orbvane
