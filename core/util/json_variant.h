#pragma once

#include <QVariant>

#include <nlohmann/json.hpp>

namespace orbvane {

// JSON values as channel values and back: null, bool, integers (as qint64),
// other numbers (as double), text, lists and maps. Map keys keep their
// order in JSON; a QVariantMap sorts them.
QVariant jsonToVariant(const nlohmann::ordered_json& value);
// Values of other kinds are written as their text.
nlohmann::ordered_json variantToJson(const QVariant& value);

} // namespace orbvane
