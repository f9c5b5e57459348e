#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace orbvane {

// Reads the fields of one stored JSON object the way every record does: a
// missing or null key takes the field's default; a required key that is
// missing, or any value of the wrong JSON type, is a JsonTypeError naming
// the record and the key. Numbers are truncated to integers.
class JsonFields {
public:
    // Throws JsonTypeError when `object` is not a JSON object.
    JsonFields(const nlohmann::ordered_json& object, QString typeName);

    QString requiredText(const char* key) const;
    qint64 requiredInt(const char* key) const;
    QString text(const char* key, const QString& absent) const;
    std::optional<QString> optionalText(const char* key) const;
    qint64 integer(const char* key, qint64 absent) const;
    std::optional<qint64> optionalInt(const char* key) const;
    // The same, narrowed to the record's int field.
    std::optional<int> optionalInt32(const char* key) const;
    bool boolean(const char* key, bool absent) const;
    QStringList textList(const char* key, const QStringList& absent) const;
    // The list under `key`; nullptr when absent or null.
    const nlohmann::ordered_json* optionalList(const char* key) const;
    // The raw value, null when absent.
    const nlohmann::ordered_json& raw(const char* key) const;

private:
    [[noreturn]] void fail(const char* key, const char* expected) const;
    qint64 toInt(const char* key, const nlohmann::ordered_json& value) const;

    const nlohmann::ordered_json& _object;
    QString _typeName;
};

// The index of a stored enum name within `names`. Anything else (another
// text, another JSON type, null) is an ArgumentError naming the value and
// the accepted names.
int enumIndexFromJson(const nlohmann::ordered_json& value, const QStringList& names);

} // namespace orbvane
