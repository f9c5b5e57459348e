/*
 * Reads one package entry from JSON and writes it back as JSON or text through a one-field table.
 */
#include "core/network/ru_app.h"

#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kRuAppFields{
    "RuApp",
    field("package", &RuApp::package),
};

} // namespace

RuApp RuApp::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("RuApp"));
    RuApp record;
    // An absent key gives an empty package, not an error; outer spaces are dropped so that equal
    // ids compare equal.
    record.package = in.text("package", QString()).trimmed();
    return record;
}

nlohmann::ordered_json RuApp::toJson() const
{
    return recordToJson(kRuAppFields, *this);
}

QString RuApp::toString() const
{
    return recordToText(kRuAppFields, *this);
}

} // namespace orbvane
