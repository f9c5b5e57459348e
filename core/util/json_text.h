#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace orbvane {

// The one bridge between QString and nlohmann's UTF-8 std::string.
std::string toStd(const QString& text);
QString fromStd(const std::string& text);

// Parses a stored JSON text; nullopt when the text is not JSON.
std::optional<nlohmann::ordered_json> parseJson(const QString& text);

// A JSON value as plain text: strings as they are, null as empty, anything
// else in its compact JSON form ("5", "true", "[1,2]").
QString jsonToText(const nlohmann::ordered_json& value);

// A text that may be missing, as JSON: the string, or null.
nlohmann::ordered_json optionalJsonText(const std::optional<QString>& text);

} // namespace orbvane
