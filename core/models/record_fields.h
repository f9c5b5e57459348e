#pragma once

// A record declares its fields once, in a table next to its toJson/fromJson:
//
//   constexpr RecordFields kVlessServerFields{
//       "VlessServer",
//       "Server.vless",
//       requiredField("id", &VlessServer::id),
//       field("flow", &VlessServer::flow),
//       ...
//   };
//
// and its conversions are the functions below over that table (named after
// the record: unity builds compile a folder's files together, so file-local
// names must not repeat). The member's
// default initialiser stays the one place its default is written: reading a
// missing or null key leaves the default-constructed value in place.
//
// The rules, per member type:
//   QString, int, qint64, bool, QStringList: the JSON value; text, numbers
//     and enums can be required (a missing key is then an error)
//   std::optional<QString>, std::optional<int>: JSON null when empty
//   an enum with enumNames(E) and toString(E) found beside it: stored by
//     name, shown by toString
//   QList<R> of records: a list of R objects; elements that are not objects
//     are skipped when read
//   a record R, or std::optional<R>, with toJson() and toString(): written
//     and shown by its own conversions (records that read themselves)
//   QMap<QString, V> (V any of the above): written as an object in key
//     order; QSet<QString>: written as a sorted list (both written only)
// Keys are written in table order; a union member (a record with
// kRuntimeType) writes "runtimeType" last. The text form is
// "<textName>(label: value, ...)" with empty optionals as "null", lists as
// "[a, b]" and the fields marked keptOutOfText() left out.

#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"

#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <tuple>
#include <type_traits>

namespace orbvane {

template <typename Record, typename Value, bool Required>
struct RecordField {
    using RecordType = Record;
    using ValueType = Value;
    static constexpr bool kRequired = Required;

    const char* key;
    Value Record::*member;
    // The name in the text form when it is not the JSON key.
    const char* label = nullptr;
    bool inText = true;

    constexpr RecordField shownAs(const char* name) const
    {
        auto copy = *this;
        copy.label = name;
        return copy;
    }
    // Secrets (private keys) stay out of diagnostics.
    constexpr RecordField keptOutOfText() const
    {
        auto copy = *this;
        copy.inText = false;
        return copy;
    }
    constexpr const char* textLabel() const { return label ? label : key; }
};

// Absent or null in a stored object: the member keeps its default.
template <typename Record, typename Value>
constexpr RecordField<Record, Value, false> field(const char* key, Value Record::*member)
{
    return {key, member};
}

// Absent in a stored object: a JsonTypeError naming the record and the key.
template <typename Record, typename Value>
constexpr RecordField<Record, Value, true> requiredField(const char* key, Value Record::*member)
{
    return {key, member};
}

template <typename T>
struct IsRecordField : std::false_type {
};
template <typename Record, typename Value, bool Required>
struct IsRecordField<RecordField<Record, Value, Required>> : std::true_type {
};
template <typename T>
concept RecordFieldLike = IsRecordField<T>::value;

template <RecordFieldLike... Fields>
requires(sizeof...(Fields) > 0) struct RecordFields {
    using Record = typename std::tuple_element_t<0, std::tuple<Fields...>>::RecordType;
    static_assert((std::is_same_v<typename Fields::RecordType, Record> && ...), "every field belongs to one record");

    // The text form opens with the type name unless it is given its own.
    constexpr RecordFields(const char* typeName, Fields... fields)
        : typeName(typeName), textName(typeName), fields(fields...)
    {
    }
    constexpr RecordFields(const char* typeName, const char* textName, Fields... fields)
        : typeName(typeName), textName(textName), fields(fields...)
    {
    }

    // Names the record in read errors ("VlessServer").
    const char* typeName;
    // Opens the text form ("Server.vless").
    const char* textName;
    std::tuple<Fields...> fields;
};

template <RecordFieldLike... Fields>
RecordFields(const char*, Fields...) -> RecordFields<Fields...>;
template <RecordFieldLike... Fields>
RecordFields(const char*, const char*, Fields...) -> RecordFields<Fields...>;

namespace recordvalue {

template <typename T>
struct IsOptional : std::false_type {
};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {
};

// A nested record: one that converts itself.
template <typename T>
concept NestedRecord = requires(const T& record)
{
    record.toJson();
    record.toString();
};

template <typename T>
struct IsRecordList : std::false_type {
};
template <typename T>
struct IsTextMap : std::false_type {
};
template <typename V>
struct IsTextMap<QMap<QString, V>> : std::true_type {
};

template <typename T>
requires requires(const T& record)
{
    record.toJson();
}
struct IsRecordList<QList<T>> : std::true_type {};

QString text(const QString& value);
QString text(bool value);
QString text(int value);
QString text(qint64 value);
QString text(const QStringList& value);
QString looseText(const nlohmann::ordered_json& object, const char* key);

template <typename V>
nlohmann::ordered_json toJson(const V& value)
{
    if constexpr (IsOptional<V>::value) {
        return value ? toJson(*value) : nlohmann::ordered_json();
    } else if constexpr (std::is_enum_v<V>) {
        return enumNames(value).at(int(value));
    } else if constexpr (NestedRecord<V>) {
        return value.toJson();
    } else if constexpr (IsRecordList<V>::value) {
        auto array = nlohmann::ordered_json::array();
        for (const auto& record : value)
            array.push_back(record.toJson());
        return array;
    } else if constexpr (IsTextMap<V>::value) {
        auto object = nlohmann::ordered_json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            object[it.key().toStdString()] = toJson(it.value());
        return object;
    } else if constexpr (std::is_same_v<V, QSet<QString>>) {
        QStringList sorted(value.begin(), value.end());
        sorted.sort();
        return toJson(sorted);
    } else {
        return value;
    }
}

template <typename V>
QString toText(const V& value)
{
    if constexpr (IsOptional<V>::value) {
        return value ? toText(*value) : QStringLiteral("null");
    } else if constexpr (std::is_enum_v<V>) {
        return toString(value);
    } else if constexpr (NestedRecord<V>) {
        return value.toString();
    } else if constexpr (IsRecordList<V>::value) {
        QStringList texts;
        for (const auto& record : value)
            texts.append(record.toString());
        return text(texts);
    } else {
        return text(value);
    }
}

template <typename V>
size_t hash(const V& value, size_t seed)
{
    if constexpr (IsOptional<V>::value)
        return value ? hash(*value, qHashMulti(seed, true)) : qHashMulti(seed, false);
    else if constexpr (std::is_enum_v<V>)
        return qHashMulti(seed, int(value));
    else
        return qHashMulti(seed, value);
}

template <bool Required, typename V>
void read(const JsonFields& in, const char* key, V& value)
{
    if constexpr (std::is_same_v<V, QString>) {
        value = Required ? in.requiredText(key) : in.text(key, value);
    } else if constexpr (std::is_same_v<V, int>) {
        value = int(Required ? in.requiredInt(key) : in.integer(key, value));
    } else if constexpr (std::is_same_v<V, qint64>) {
        value = Required ? in.requiredInt(key) : in.integer(key, value);
    } else if constexpr (std::is_enum_v<V>) {
        const auto& stored = in.raw(key);
        if (Required || !stored.is_null())
            value = V(enumIndexFromJson(stored, enumNames(value)));
    } else {
        static_assert(!Required, "only text, numbers and enums can be required");
        if constexpr (std::is_same_v<V, bool>) {
            value = in.boolean(key, value);
        } else if constexpr (std::is_same_v<V, QStringList>) {
            value = in.textList(key, value);
        } else if constexpr (std::is_same_v<V, std::optional<QString>>) {
            value = in.optionalText(key);
        } else if constexpr (std::is_same_v<V, std::optional<int>>) {
            value = in.optionalInt32(key);
        } else if constexpr (IsRecordList<V>::value) {
            if (const auto* list = in.optionalList(key)) {
                for (const auto& element : *list) {
                    if (element.is_object())
                        value.append(V::value_type::fromJson(element));
                }
            }
        } else {
            static_assert(IsRecordList<V>::value, "no stored form for this member type");
        }
    }
}

} // namespace recordvalue

template <typename Table>
nlohmann::ordered_json recordToJson(const Table& table, const typename Table::Record& record)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    std::apply([&](const auto&... f) { ((json[f.key] = recordvalue::toJson(record.*f.member)), ...); }, table.fields);
    if constexpr (requires { Table::Record::kRuntimeType; })
        json["runtimeType"] = Table::Record::kRuntimeType;
    return json;
}

// Throws JsonTypeError (not an object, a required key missing, a value of the
// wrong JSON type) or ArgumentError (an enum name that is not one of ours).
template <typename Table>
typename Table::Record recordFromJson(const Table& table, const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QString::fromLatin1(table.typeName));
    typename Table::Record record;
    std::apply(
        [&](const auto&... f) {
            (recordvalue::read<std::decay_t<decltype(f)>::kRequired>(in, f.key, record.*f.member), ...);
        },
        table.fields);
    return record;
}

// Each text field is the value under its key as text, whatever its JSON type;
// a missing key leaves the field empty. For stored lists that must never fail.
template <typename Table>
typename Table::Record recordFromLooseJson(const Table& table, const nlohmann::ordered_json& json)
{
    typename Table::Record record;
    std::apply([&](const auto&... f) { ((record.*f.member = recordvalue::looseText(json, f.key)), ...); },
               table.fields);
    return record;
}

template <typename Table>
QString recordToText(const Table& table, const typename Table::Record& record)
{
    QStringList parts;
    std::apply(
        [&](const auto&... f) {
            ((f.inText ? parts.append(QString::fromLatin1(f.textLabel()) + QStringLiteral(": ") +
                                      recordvalue::toText(record.*f.member))
                       : void()),
             ...);
        },
        table.fields);
    return QString::fromLatin1(table.textName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template <typename Table>
size_t recordHash(const Table& table, const typename Table::Record& record, size_t seed)
{
    std::apply([&](const auto&... f) { ((seed = recordvalue::hash(record.*f.member, seed)), ...); }, table.fields);
    return seed;
}

} // namespace orbvane
