/*
 * Teaches nlohmann::json to convert QString and QStringList by going through std::string in both
 * directions.
 */
#pragma once

// Lets nlohmann::json hold QString and QStringList directly: `j = text;`,
// `j.get<QString>()`. Text is UTF-8 on the JSON side.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// The specializations must sit in the library's own namespace, which these macros open and close,
// versioned inline part included.
NLOHMANN_JSON_NAMESPACE_BEGIN

template <>
struct adl_serializer<QString> {
    template <typename Json>
    static void to_json(Json& j, const QString& text)
    {
        j = text.toStdString();
    }
    template <typename Json>
    static void from_json(const Json& j, QString& text)
    {
        // A value that is not a string throws the library's type_error here.
        text = QString::fromStdString(j.template get<std::string>());
    }
};

template <>
struct adl_serializer<QStringList> {
    template <typename Json>
    static void to_json(Json& j, const QStringList& list)
    {
        j = Json::array();
        for (const auto& item : list)
            j.push_back(item.toStdString());
    }
    template <typename Json>
    static void from_json(const Json& j, QStringList& list)
    {
        // Old content is dropped first. JSON null iterates as empty and gives an empty list; an
        // item that is not a string throws.
        list.clear();
        for (const auto& item : j)
            list.push_back(QString::fromStdString(item.template get<std::string>()));
    }
};

NLOHMANN_JSON_NAMESPACE_END
