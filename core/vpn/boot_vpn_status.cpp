/*
 * Reads the status from lines of text, the flag first and the slot second, and writes it as JSON
 * or text from one field table.
 */
#include "core/vpn/boot_vpn_status.h"

#include "core/models/record_fields.h"

namespace orbvane {
namespace {

constexpr RecordFields kBootVpnStatusFields{
    "BootVpnStatus",
    field("enabled", &BootVpnStatus::enabled),
    field("ownerSlot", &BootVpnStatus::ownerSlot),
};

} // namespace

BootVpnStatus BootVpnStatus::fromText(const std::optional<QString>& text)
{
    // Absent text counts as "0". Splitting empty text still gives one empty line, so first() is
    // valid; "1\nabc" gives enabled with slot "abc".
    const QStringList lines = text.value_or(QStringLiteral("0")).split(QLatin1Char('\n'));
    BootVpnStatus status;
    status.enabled = lines.first() == QLatin1String("1");
    if (lines.size() >= 2 && !lines[1].isEmpty())
        status.ownerSlot = lines[1];
    return status;
}

nlohmann::ordered_json BootVpnStatus::toJson() const
{
    return recordToJson(kBootVpnStatusFields, *this);
}

QString BootVpnStatus::toString() const
{
    return recordToText(kBootVpnStatusFields, *this);
}

} // namespace orbvane
