/*
 * Reads the banner message from JSON, writes it back through a field table, and decides whether
 * there is anything to display.
 */
#include "core/network/system_message.h"

#include "core/models/json_fields.h"
#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kSystemMessageFields{
    "SystemMessage",
    field("active", &SystemMessage::active),
    field("text", &SystemMessage::text),
    field("id", &SystemMessage::id),
};

} // namespace

// Trims a temporary copy for the test, so a text of spaces hides the banner while the stored text
// keeps its spacing.
bool SystemMessage::show() const
{
    return active && !text.trimmed().isEmpty();
}

SystemMessage SystemMessage::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields in(json, QStringLiteral("SystemMessage"));
    SystemMessage record;
    record.active = in.raw("active") == true;
    record.text = in.text("text", record.text);
    // Stays empty without an id, which keeps "no id" apart from an id of 0.
    record.id = in.optionalInt("id");
    return record;
}

nlohmann::ordered_json SystemMessage::toJson() const
{
    return recordToJson(kSystemMessageFields, *this);
}

QString SystemMessage::toString() const
{
    return recordToText(kSystemMessageFields, *this);
}

} // namespace orbvane
