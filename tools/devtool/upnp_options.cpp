/*
 * Turns the shared UPnP options into settings for the network code and refuses malformed ones. A
 * command adds its own options to upnpOptions(), parses its words with that table and passes the
 * result to upnpSettingsFrom(), which gets the interface list from interfacesFrom().
 */
#include "tools/devtool/upnp_options.h"

#include "core/util/json_qstring.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool {

ArgTable upnpOptions()
{
    return {
        {"--ssdp-target", ArgKind::value, "HOST:PORT"},
        {"--interfaces", ArgKind::value, "FILE|system"},
        {"--timeout-ms", ArgKind::value, "N"},
        {"--echo", ArgKind::value, "URL,URL"},
    };
}

// No value and an empty list differ: "system" gives no value, while a file holding [] gives a list
// without interfaces.
std::optional<LanInterfaceList> interfacesFrom(DevtoolContext& ctx, const Args& args)
{
    const QString file = args.value("--interfaces", QStringLiteral("system"));
    if (file == QLatin1String("system"))
        return std::nullopt;
    // With exceptions off, broken JSON comes back as a discarded value. That is not an array
    // either, so one check covers both faults.
    const auto parsed = nlohmann::ordered_json::parse(ctx.readInput(file).toStdString(), nullptr, false);
    if (!parsed.is_array())
        throw UsageError("--interfaces: a JSON list of {\"name\", \"addresses\"} is needed");
    LanInterfaceList interfaces;
    for (const auto& entry : parsed) {
        if (!entry.is_object() || !entry.value("name", nlohmann::ordered_json()).is_string() ||
            !entry.value("addresses", nlohmann::ordered_json()).is_array())
            throw UsageError("--interfaces: each entry needs \"name\" and \"addresses\"");
        LanInterface lan{entry["name"].get<QString>(), {}};
        // Addresses that are not strings are skipped, not refused.
        for (const auto& address : entry["addresses"])
            if (address.is_string())
                lan.addresses.append(address.get<QString>());
        interfaces.append(lan);
    }
    return interfaces;
}

UpnpSettings upnpSettingsFrom(DevtoolContext& ctx, const Args& args)
{
    UpnpSettings settings;
    if (const auto target = args.optional("--ssdp-target")) {
        // Splits at the last colon, so the host may hold colons itself: "[::1]:1900" gives "[::1]"
        // and 1900. With no colon or no host, ok stays false.
        const qsizetype colon = target->lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const int port = colon > 0 ? target->mid(colon + 1).toInt(&ok) : 0;
        if (!ok || port < 1 || port > 65535)
            throw UsageError("--ssdp-target needs HOST:PORT");
        settings.searchHost = target->left(colon);
        settings.searchPort = static_cast<quint16>(port);
    }
    settings.interfaces = interfacesFrom(ctx, args);
    if (const auto echo = args.optional("--echo"))
        settings.echoEndpoints = echo->split(QLatin1Char(','), Qt::SkipEmptyParts);
    const qint64 ms = args.number("--timeout-ms", 3000);
    if (ms < 1)
        throw UsageError("--timeout-ms needs a positive number");
    settings.timeout = std::chrono::milliseconds(ms);
    return settings;
}

} // namespace orbvane::devtool
