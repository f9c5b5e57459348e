/*
 * Moves text between Qt and nlohmann::json, with a missing or unparsable value expressed as
 * nullopt or JSON null instead of an exception.
 */
#include "core/util/json_text.h"

#include <nlohmann/json.hpp>

namespace orbvane {

std::string toStd(const QString& text)
{
    return text.toStdString();
}

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

std::optional<nlohmann::ordered_json> parseJson(const QString& text)
{
    const auto bytes = text.toUtf8();
    // The final false turns parse exceptions off: malformed text, an empty one included, comes
    // back as a discarded value.
    auto value = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

QString jsonToText(const nlohmann::ordered_json& value)
{
    // dump() would put quotes around a string and escape its content.
    if (value.is_string())
        return fromStd(value.get<std::string>());
    if (value.is_null())
        return {};
    return fromStd(value.dump());
}

nlohmann::ordered_json optionalJsonText(const std::optional<QString>& text)
{
    return text ? nlohmann::ordered_json(toStd(*text)) : nlohmann::ordered_json();
}

} // namespace orbvane
