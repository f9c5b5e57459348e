/*
 * Turns a named point into one-line JSON text and back. Writing and hashing walk a shared field
 * table, while reading is done by hand and is stricter, as the coordinates have no fallback.
 * decode() catches only JsonTypeError from fromJson(), so a new check there must throw that type
 * or it will escape to the caller.
 */
#include "core/models/mock_location.h"

#include "core/models/json_conversion_error.h"
#include "core/models/record_fields.h"
#include "core/util/json_text.h"

#include <cmath>

namespace orbvane {
namespace {

// Reading has rules of its own (below): every failure is one
// JsonTypeError, which decode() turns into "no location".
constexpr RecordFields kMockLocationFields{
    "MockLocation",
    field("name", &MockLocation::name),
    field("lat", &MockLocation::lat),
    field("lng", &MockLocation::lng),
};

double coordinate(const nlohmann::ordered_json& json, const char* key)
{
    // Null fails too, since it is not a number. Falling back to 0 would pass off a real point on
    // the equator or prime meridian as the stored one.
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number())
        throw JsonTypeError(QStringLiteral("location needs a number \"%1\"").arg(QLatin1String(key)));
    return it->get<double>();
}

} // namespace

nlohmann::ordered_json MockLocation::toJson() const
{
    return recordToJson(kMockLocationFields, *this);
}

MockLocation MockLocation::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object())
        throw JsonTypeError(QStringLiteral("location is not a JSON object"));
    MockLocation location;
    const auto name = json.find("name");
    // A missing or null name leaves the text empty; only the coordinates are mandatory.
    if (name != json.end() && !name->is_null()) {
        if (!name->is_string())
            throw JsonTypeError(QStringLiteral("location \"name\" is not a text"));
        location.name = fromStd(name->get<std::string>());
    }
    location.lat = coordinate(json, "lat");
    location.lng = coordinate(json, "lng");
    return location;
}

QString MockLocation::encode() const
{
    return fromStd(toJson().dump());
}

std::optional<MockLocation> MockLocation::decode(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const auto json = parseJson(*text);
    if (!json)
        return std::nullopt;
    try {
        return fromJson(*json);
    } catch (const JsonTypeError&) {
        return std::nullopt;
    }
}

bool MockLocation::sameSpot(const MockLocation& other) const
{
    // Both bounds are strict: latitudes 0.0000004 apart match, 0.000002 apart do not. Points that
    // match here can still differ under == and hash differently.
    return std::fabs(lat - other.lat) < 0.000001 && std::fabs(lng - other.lng) < 0.000001;
}

QString MockLocation::toString() const
{
    return name + QStringLiteral(" (") + QString::number(lat, 'f', 4) + QStringLiteral(", ") +
           QString::number(lng, 'f', 4) + QStringLiteral(")");
}

size_t qHash(const MockLocation& location, size_t seed)
{
    return recordHash(kMockLocationFields, location, seed);
}

} // namespace orbvane
