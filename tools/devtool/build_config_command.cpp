// build-config SERVERS|- [--options FILE]: the engine configuration exactly
// as the app hands it to the daemon.
//
// SERVERS is a JSON array of stored server objects (what `servers list`
// prints). The options file is one JSON object whose keys are the builder's
// inputs, all optional:
//   {"selectedServerId": "id", "directDefault": false,
//    "homeLanCidrs": ["192.168.1.0/24"], "homeLanServerId": "id",
//    "adBlockMode": "off|adguardDns|builtinDomains|geosite",
//    "ruDirect": false, "ruServerId": "id", "ruDomains": ["example.ru"],
//    "ruWideDomains": false, "forceTunnel": ["10.1.0.0/16", "example.com"],
//    "tunMtu": 1280, "logLevel": "warn",
//    "autoPoolIds": ["a", "b"], "altProbeIds": ["c"]}
// Without "tunMtu" the app's choice applies: 1420 when the selected server
// is a WireGuard server, else 1280.
#include "core/models/json_fields.h"
#include "core/models/server.h"
#include "core/vpn/sing_box_config_builder.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool::build_config_command {
namespace {

using json = nlohmann::ordered_json;

// Reads the input whole and parses it. Only parser exceptions are turned into a UsageError here;
// whatever readInput() throws lies outside the try and passes through unchanged.
json parseJsonInput(DevtoolContext& ctx, const QString& fileOrDash)
{
    const auto bytes = ctx.readInput(fileOrDash);
    try {
        return json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const nlohmann::json::exception& e) {
        // Both values go into one arg() call, so a "%2" inside the file name is not taken for a
        // placeholder.
        throw UsageError(QStringLiteral("%1: not JSON: %2").arg(fileOrDash, QString::fromUtf8(e.what())).toStdString());
    }
}

void applyOptions(SingBoxConfigBuilder& builder, const json& options)
{
    static const QStringList known{"selectedServerId", "directDefault", "homeLanCidrs", "homeLanServerId",
                                   "adBlockMode",      "ruDirect",      "ruServerId",   "ruDomains",
                                   "ruWideDomains",    "forceTunnel",   "tunMtu",       "logLevel",
                                   "autoPoolIds",      "altProbeIds"};
    // Checked before the key loop, since items() on an array would yield the indexes "0", "1" and
    // so on as keys and report those as unknown.
    if (!options.is_object())
        throw UsageError("options: a JSON object is expected");
    // Runs before any builder field is set. The match is exact, so "tunMTU" stops the command
    // instead of being ignored while the default MTU applies.
    for (const auto& item : options.items())
        if (!known.contains(QString::fromStdString(item.key())))
            throw UsageError("options: unknown key \"" + item.key() + "\"");
    const JsonFields fields(options, QStringLiteral("options"));
    builder.selectedServerId = fields.optionalText("selectedServerId");
    builder.directDefault = fields.boolean("directDefault", false);
    builder.homeLanCidrs = fields.textList("homeLanCidrs", {});
    builder.homeLanServerId = fields.optionalText("homeLanServerId");
    if (const auto mode = fields.optionalText("adBlockMode")) {
        // The name is converted to a mode and back, and a difference means the text was not a
        // mode's own name. Without the key the builder keeps the mode it was constructed with.
        builder.adBlockMode = adBlockModeFromName(*mode);
        if (adBlockModeName(builder.adBlockMode) != *mode)
            throw UsageError("options: unknown adBlockMode \"" + mode->toStdString() + "\"");
    }
    builder.ruDirect = fields.boolean("ruDirect", false);
    builder.ruServerId = fields.optionalText("ruServerId");
    builder.ruDomains = fields.textList("ruDomains", {});
    builder.ruWideDomains = fields.boolean("ruWideDomains", false);
    builder.forceTunnel = fields.textList("forceTunnel", {});
    builder.logLevel = fields.text("logLevel", QStringLiteral("warn"));
    builder.autoPoolIds = fields.textList("autoPoolIds", {});
    builder.altProbeIds = fields.textList("altProbeIds", {});

    // Stays false when no server is selected or when the id matches none of the loaded servers, so
    // both cases get the 1280 default.
    bool selectedIsWireGuard = false;
    for (const auto& server : builder.servers)
        if (builder.selectedServerId && serverId(server) == *builder.selectedServerId) {
            selectedIsWireGuard = std::holds_alternative<WireGuardServer>(server);
            break;
        }
    // An explicit value wins over the server type: with "tunMtu": 1300 and a WireGuard server
    // selected the result is 1300, not 1420.
    builder.tunMtu = int(fields.integer("tunMtu", selectedIsWireGuard ? 1420 : 1280));
}

const ArgTable kOptions{{"--options", ArgKind::value, "OPTIONS.json"}};
// Built from kOptions during static initialisation, which runs top to bottom within a file, so the
// table has to stay above this and the registration below it.
const CommandSyntax kSyntax{
    "build-config",
    {"SERVERS.json|- " + Args::usage(kOptions)},
    "engine configuration; SERVERS is a JSON array of stored servers, OPTIONS an object of builder inputs "
    "(selectedServerId, directDefault, homeLanCidrs, homeLanServerId, adBlockMode, ruDirect, ruServerId, "
    "ruDomains, ruWideDomains, forceTunnel, tunMtu, logLevel, autoPoolIds, altProbeIds)"};

int buildConfigCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kOptions);
    // Exactly one word must remain after the options. A lone "-" is accepted as the input name,
    // while any other word beginning with a dash, such as "-x", is a usage error.
    if (args.words().size() != 1 || (args.words()[0].startsWith(QLatin1Char('-')) && args.words()[0] != "-"))
        throw kSyntax.usageError();
    const QString serversFile = args.words()[0];
    const QString optionsFile = args.value("--options");

    SingBoxConfigBuilder builder;
    const auto servers = parseJsonInput(ctx, serversFile);
    if (!servers.is_array())
        throw UsageError("servers: a JSON array of server objects is expected");
    for (const auto& server : servers)
        builder.servers.push_back(serverFromJson(server));
    // Comes after the server loop because applyOptions() searches builder.servers. Without an
    // options file an empty object goes through the same path, so the defaults are set in one
    // place.
    applyOptions(builder, optionsFile.isEmpty() ? json::object() : parseJsonInput(ctx, optionsFile));
    ctx.out() << builder.buildJsonString() << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, buildConfigCommand);

} // namespace orbvane::devtool::build_config_command
