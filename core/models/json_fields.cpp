/*
 * Reads typed values out of one JSON object by key. Each reader fetches the value through raw(),
 * checks its JSON type and reports a mismatch through fail(), which throws. Optional readers treat
 * a missing key and a null alike, but a present value of the wrong type still throws instead of
 * taking the default.
 */
#include "core/models/json_fields.h"

#include "core/models/json_conversion_error.h"
#include "core/util/json_qstring.h"

#include <cmath>
#include <limits>

namespace orbvane {

namespace {
// Gives raw() something lasting to refer to when the key is missing, so callers need only one null
// test.
const nlohmann::ordered_json kNull;
}

JsonFields::JsonFields(const nlohmann::ordered_json& object, QString typeName)
    : _object(object), _typeName(std::move(typeName))
{
    if (!_object.is_object())
        throw JsonTypeError(QStringLiteral("%1: a JSON object is expected").arg(_typeName));
}

// Callers rely on this never returning: they read the value right after the check.
void JsonFields::fail(const char* key, const char* expected) const
{
    throw JsonTypeError(
        QStringLiteral("%1: \"%2\" must be %3").arg(_typeName, QLatin1String(key), QLatin1String(expected)));
}

const nlohmann::ordered_json& JsonFields::raw(const char* key) const
{
    const auto it = _object.find(key);
    return it == _object.end() ? kNull : *it;
}

// Fractions are cut towards zero: 3.9 gives 3 and -3.9 gives -3.
qint64 JsonFields::toInt(const char* key, const nlohmann::ordered_json& value) const
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // The largest qint64 has no exact double and rounds up to 2^63, which is out of range, so
        // the upper test is strict. The smallest is exactly -2^63 and may be equal. Casting a
        // double outside these bounds would be undefined.
        if (std::isfinite(d) && d >= double(std::numeric_limits<qint64>::min()) &&
            d < double(std::numeric_limits<qint64>::max()))
            return qint64(d);
    }
    fail(key, "a number");
}

QString JsonFields::requiredText(const char* key) const
{
    const auto& value = raw(key);
    if (!value.is_string())
        fail(key, "text");
    return value.get<QString>();
}

qint64 JsonFields::requiredInt(const char* key) const
{
    const auto& value = raw(key);
    if (!value.is_number())
        fail(key, "a number");
    return toInt(key, value);
}

QString JsonFields::text(const char* key, const QString& absent) const
{
    return optionalText(key).value_or(absent);
}

std::optional<QString> JsonFields::optionalText(const char* key) const
{
    const auto& value = raw(key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        fail(key, "text");
    return value.get<QString>();
}

qint64 JsonFields::integer(const char* key, qint64 absent) const
{
    return optionalInt(key).value_or(absent);
}

std::optional<int> JsonFields::optionalInt32(const char* key) const
{
    const auto value = optionalInt(key);
    return value ? std::optional<int>(int(*value)) : std::nullopt;
}

std::optional<qint64> JsonFields::optionalInt(const char* key) const
{
    const auto& value = raw(key);
    if (value.is_null())
        return std::nullopt;
    return toInt(key, value);
}

bool JsonFields::boolean(const char* key, bool absent) const
{
    const auto& value = raw(key);
    if (value.is_null())
        return absent;
    if (!value.is_boolean())
        fail(key, "a boolean");
    return value.get<bool>();
}

// One item that is not text fails the whole list; an empty array gives an empty list, not the
// default.
QStringList JsonFields::textList(const char* key, const QStringList& absent) const
{
    const auto& value = raw(key);
    if (value.is_null())
        return absent;
    if (!value.is_array())
        fail(key, "a list of text");
    QStringList list;
    for (const auto& item : value) {
        if (!item.is_string())
            fail(key, "a list of text");
        list.push_back(item.get<QString>());
    }
    return list;
}

// The pointer leads into the object being read, not to a copy, so it must not be used once that
// object is gone. Null means no list, while an empty array gives a valid pointer.
const nlohmann::ordered_json* JsonFields::optionalList(const char* key) const
{
    const auto& value = raw(key);
    if (value.is_null())
        return nullptr;
    if (!value.is_array())
        fail(key, "a list");
    return &value;
}

int enumIndexFromJson(const nlohmann::ordered_json& value, const QStringList& names)
{
    const QString accepted = names.join(QStringLiteral(", "));
    if (value.is_null())
        throw ArgumentError(QStringLiteral("A value must be provided. Supported values: ") + accepted);
    // A value that is not text is dumped only for the message, so 5 is reported as `5`.
    const QString text = value.is_string() ? value.get<QString>() : QString::fromStdString(value.dump());
    const auto index = names.indexOf(text);
    // The type is tested again because a dump can look like a name: a bare true must not match a
    // name "true".
    if (!value.is_string() || index < 0)
        throw ArgumentError(QStringLiteral("`") + text + QStringLiteral("` is not one of the supported values: ") +
                            accepted);
    return int(index);
}

} // namespace orbvane
