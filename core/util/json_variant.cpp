/*
 * Converts JSON to QVariant and back, recursing through arrays and objects. Objects pass through
 * QVariantMap, which sorts by key, so a round trip keeps the entries but not their order.
 */
#include "core/util/json_variant.h"

#include "core/util/json_qstring.h"

#include <QVariantList>
#include <QVariantMap>

namespace orbvane {

QVariant jsonToVariant(const nlohmann::ordered_json& value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
        // Both integer kinds become qint64, so a whole number stays exact up to 2^63 - 1 instead
        // of turning into a double.
        return QVariant::fromValue<qint64>(value.get<qint64>());
    case nlohmann::ordered_json::value_t::number_float:
        return value.get<double>();
    case nlohmann::ordered_json::value_t::string:
        return value.get<QString>();
    case nlohmann::ordered_json::value_t::array: {
        QVariantList list;
        for (const auto& item : value)
            list.append(jsonToVariant(item));
        return list;
    }
    case nlohmann::ordered_json::value_t::object: {
        QVariantMap map;
        for (const auto& [key, item] : value.items())
            map.insert(QString::fromStdString(key), jsonToVariant(item));
        return map;
    }
    // JSON null ends here as an invalid QVariant, which variantToJson() turns back into null.
    default:
        return {};
    }
}

nlohmann::ordered_json variantToJson(const QVariant& value)
{
    // Covers both forms of "no value". A null QString is still a valid variant and becomes an
    // empty string instead.
    if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr)
        return nullptr;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QStringList:
        // Relies on the QStringList serializer from json_qstring.h.
        return value.toStringList();
    case QMetaType::QVariantList: {
        auto list = nlohmann::ordered_json::array();
        for (const QVariant& item : value.toList())
            list.push_back(variantToJson(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        auto map = nlohmann::ordered_json::object();
        const QVariantMap entries = value.toMap();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            map[it.key().toStdString()] = variantToJson(it.value());
        return map;
    }
    default:
        // Strings come through here, and so does each type without a case above: a quint64 of 5
        // becomes the text "5", not a number.
        return value.toString();
    }
}

} // namespace orbvane
