/*
 * Renders the basic member types as text for the record text form, and reads a stored value as
 * text without checking its type.
 */
#include "core/models/record_fields.h"

#include "core/util/json_text.h"

namespace orbvane::recordvalue {

QString text(const QString& value)
{
    return value;
}

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString text(int value)
{
    return QString::number(value);
}

QString text(qint64 value)
{
    return QString::number(value);
}

QString text(const QStringList& value)
{
    return QLatin1Char('[') + value.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString looseText(const nlohmann::ordered_json& object, const char* key)
{
    // The end() test must come first, because an end iterator cannot be dereferenced.
    const auto it = object.find(key);
    return it == object.end() ? QString() : jsonToText(*it);
}

} // namespace orbvane::recordvalue
