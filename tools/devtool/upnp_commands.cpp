// The router's UPnP gateway as the own servers use it:
//   upnp discover     {"controlUrl","serviceType","localAddress"} or {}
//   upnp probe        {"ok","externalIp","gatewayHost","message","externalHost"}
//                     (maps --port when given; stores the host with --prefs)
//   upnp unmap        {"ok"} (removes the mapping of --port)
//   upnp external-ip  {"externalIp"} from the router, else the echo services
//   upnp description --file F
//                     {"services":[{"serviceType","controlUrl"}]} as read from
//                     a saved device description, or {} when it is refused
#include "core/net/http_client.h"
#include "core/selfserver/external_host_probe.h"
#include "core/selfserver/ip_echo.h"
#include "core/selfserver/upnp_client.h"
#include "core/selfserver/upnp_description.h"
#include "core/storage/self_server_repository.h"
#include "core/util/json_qstring.h"
#include "core/util/json_text.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/upnp_options.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool::upnp_commands {
namespace {

using Json = nlohmann::ordered_json;

// One table serves all five verbs, so the parser also accepts options that the chosen verb does
// not read. What a verb requires, such as --port for unmap, is checked in its own branch or
// helper.
ArgTable options()
{
    ArgTable table = upnpOptions();
    table.append({"--port", ArgKind::value, "P"});
    table.append({"--protocol", ArgKind::value, "TCP|UDP"});
    table.append({"--description", ArgKind::value, "D"});
    table.append({"--file", ArgKind::value, "F"});
    return table;
}

const CommandSyntax kSyntax{"upnp",
                            {"discover|probe|unmap|external-ip|description " + Args::usage(options())},
                            "(probe maps --port when given and stores the external host when --prefs is given)"};

// The comparison is case-sensitive: "udp" is refused. Without the option the protocol is TCP.
QString protocolOf(const Args& args)
{
    const QString protocol = args.value("--protocol", QStringLiteral("TCP"));
    if (protocol != QLatin1String("TCP") && protocol != QLatin1String("UDP"))
        throw UsageError("--protocol is TCP or UDP");
    return protocol;
}

int portOf(const Args& args)
{
    // The default of 0 lies outside the range, so a missing --port is refused by the same check as
    // a bad one.
    const qint64 port = args.number("--port", 0);
    if (port < 1 || port > 65535)
        throw UsageError("this needs --port P (1..65535)");
    return static_cast<int>(port);
}

// The chosen verb fills one JSON object, which is printed at the end. A gateway that is not found
// or a mapping that fails shows in that object and the exit code stays 0; wrong usage throws
// instead.
int upnpCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, options());
    if (args.words().size() != 1)
        throw kSyntax.usageError();
    const QString verb = args.words()[0];
    const UpnpSettings settings = upnpSettingsFrom(ctx, args);
    // Declared before the client and the probe that are given it, so it is destroyed after them.
    HttpClient http;
    UpnpClient client(http, settings);
    // Starts as an object, not as null, so that a verb with nothing to report prints {}.
    Json out = Json::object();
    if (verb == QLatin1String("discover")) {
        if (const auto gateway = ctx.wait(client.discover())) {
            out["controlUrl"] = gateway->controlUrl.toString();
            out["serviceType"] = gateway->serviceType;
            out["localAddress"] = gateway->localAddress;
        }
    } else if (verb == QLatin1String("probe")) {
        // Stays null without --prefs, and the probe then gets no repository to store the host in.
        std::unique_ptr<SelfServerRepository> repository;
        if (!ctx.prefsPath.isEmpty())
            repository = std::make_unique<SelfServerRepository>(ctx.prefs(), ctx.keychain());
        ExternalHostProbe probe(http, repository.get(), settings);
        std::optional<UpnpMappingRequest> mapping;
        // Without --port the request stays empty and the probe maps nothing. The port and protocol
        // are checked here, before the probe goes to the network.
        if (args.has("--port"))
            mapping = UpnpMappingRequest{portOf(args), protocolOf(args),
                                         args.value("--description", QStringLiteral("Halvora Connect"))};
        // The gateway slot starts empty and lasts for this one run, so no gateway is carried over
        // from an earlier call.
        auto slot = std::optional<UpnpGateway>();
        const ExternalHostProbeResult result = ctx.wait(probe.run(&slot, mapping));
        out["ok"] = result.upnp.ok;
        out["externalIp"] = optionalJsonText(result.upnp.externalIp);
        out["gatewayHost"] = optionalJsonText(result.upnp.gatewayHost);
        out["message"] = optionalJsonText(result.upnp.message);
        out["externalHost"] = optionalJsonText(result.host);
    } else if (verb == QLatin1String("unmap")) {
        // The port is read first, so a bad one fails before the time is spent on discovery.
        const int port = portOf(args);
        const auto gateway = ctx.wait(client.discover());
        // Without a gateway the && stops before the request is sent, and "ok" is false.
        out["ok"] = gateway && ctx.wait(client.deleteMapping(*gateway, port, protocolOf(args)));
    } else if (verb == QLatin1String("external-ip")) {
        std::optional<QString> address;
        // The echo services are asked in two cases: no gateway was found, or the gateway gave no
        // address. When the router answers, they are not contacted.
        if (const auto gateway = ctx.wait(client.discover()))
            address = ctx.wait(client.externalIp(*gateway));
        if (!address)
            address = ctx.wait(fetchExternalIpViaHttp(http, settings.echoEndpoints));
        out["externalIp"] = optionalJsonText(address);
    } else if (verb == QLatin1String("description")) {
        if (!args.has("--file"))
            throw UsageError("description needs --file F");
        // A refused description leaves the object empty and prints {}, while one that is accepted
        // but lists no services prints {"services":[]}.
        if (const auto services = UpnpDescription::services(ctx.readInput(args.value("--file")))) {
            Json list = Json::array();
            for (const UpnpServiceEntry& service : *services)
                list.push_back(
                    Json{{"serviceType", service.serviceType}, {"controlUrl", optionalJsonText(service.controlUrl)}});
            out["services"] = list;
        }
    } else {
        // An unknown verb is noticed only after the shared options have been read, so a malformed
        // option value is reported ahead of it.
        throw kSyntax.usageError();
    }
    ctx.out() << QString::fromStdString(out.dump()) << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, upnpCommand);

} // namespace orbvane::devtool::upnp_commands
