// One routing action through own servers, then the routing state:
//   selfserver add-link TEXT [--name N] | connect-this | connect-saved ID |
//              internet ID on|off | forget ID | rename ID NAME |
//              clear-home-route
// each with [--fake-runner F] [--vpn connected|disconnected]. Prints {"id"
// (add-link, connect-this), "servers": [{"id","name","address","port"}],
// "myServerIds", "localServerId", "homeRoute", "internetRoute",
// "lanSubnets": {ID: CIDR}, "lanProbes": {ID: "IP:PORT"}, "default",
// "vpn": the VPN controller's calls}.
#include "core/app/core_services.h"
#include "core/routing/default_server_notifier.h"
#include "core/storage/self_server_repository.h"
#include "core/util/json_qstring.h"
#include "core/util/json_text.h"
#include "core/vpn/servers_notifier.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/own_server_harness.h"
#include "tools/devtool/selfserver_commands.h"

#include <nlohmann/json.hpp>

namespace orbvane::devtool {
namespace {

using Json = nlohmann::ordered_json;

// One table serves every routing verb. In this file only add-link reads --name, and only
// vpnUpFrom() reads --vpn.
const ArgTable kRoutingOptions{{"--fake-runner", ArgKind::value, "F"},
                               {"--vpn", ArgKind::value, "connected|disconnected"},
                               {"--name", ArgKind::value, "N"}};

// Starts as an object, so no entries print as {} and not as null. Should an id occur twice, the
// later value stays.
Json entriesJson(const ServerIdEntries& entries)
{
    Json object = Json::object();
    for (const auto& [id, value] : entries)
        object[id.toStdString()] = value;
    return object;
}

// Joins three sources: the server list, the repository and the harness. They are read as they
// stand, so the action must have been awaited before this is called.
Json routingJson(CoreServices& core, OwnServerHarness& harness)
{
    SelfServerRepository& repository = core.selfServers();
    Json servers = Json::array();
    for (const Server& server : core.serverList().state()) {
        Json entry = Json::object();
        entry["id"] = serverId(server);
        entry["name"] = serverName(server);
        entry["address"] = serverAddress(server);
        entry["port"] = serverPort(server);
        servers.push_back(entry);
    }
    Json out = Json::object();
    out["servers"] = servers;
    out["myServerIds"] = repository.myServerIds();
    out["localServerId"] = optionalJsonText(repository.localServerId());
    out["homeRoute"] = optionalJsonText(repository.homeRouteServerId());
    out["internetRoute"] = repository.internetRouteServerIds();
    out["lanSubnets"] = entriesJson(repository.lanSubnets());
    out["lanProbes"] = entriesJson(repository.lanProbes());
    out["default"] = optionalJsonText(harness.defaultServer().state());
    out["vpn"] = harness.vpn().calls();
    return out;
}

// A missing option counts as disconnected. Any third word is refused, as the comparison at the end
// would otherwise quietly turn a misspelt "conected" into disconnected.
bool vpnUpFrom(const Args& args)
{
    const QString vpn = args.value("--vpn", QStringLiteral("disconnected"));
    if (vpn != QLatin1String("connected") && vpn != QLatin1String("disconnected"))
        throw UsageError("--vpn is connected or disconnected");
    return vpn == QLatin1String("connected");
}

} // namespace

QStringList ownServerRoutingForms()
{
    // Written by hand instead of made from kRoutingOptions, because --name belongs to the add-link
    // form alone.
    const QString options = QStringLiteral("[--fake-runner F] [--vpn connected|disconnected]");
    return {"add-link TEXT [--name N] " + options, "connect-this " + options, "connect-saved ID " + options,
            "internet ID on|off " + options,       "forget ID " + options,    "rename ID NAME " + options,
            "clear-home-route " + options};
}

int ownServerRoutingCommand(DevtoolContext& ctx, const QString& verb, const QStringList& words)
{
    const Args args = Args::parse(words, kRoutingOptions);
    const QStringList rest = args.words();
    // Finds the usage line by looking for the verb inside the forms and taking the first hit:
    // "forget" without an ID gives "usage: selfserver forget ID" and its options. Each form must
    // therefore contain its verb as typed. Every branch calls this before it indexes rest.
    const auto needs = [&rest, &verb](int count) {
        if (rest.size() != count)
            throw UsageError(("usage: selfserver " + ownServerRoutingForms().filter(verb).value(0)).toStdString());
    };
    // vpnUpFrom() runs before the constructor, so a bad --vpn word ends the command before a
    // harness exists.
    OwnServerHarness harness(ctx, args, vpnUpFrom(args));
    // Every routing action goes through the vless controller; the wg one is not asked for here.
    SelfServerController& controller = harness.vless();
    // Set only by add-link and connect-this. For the other verbs it stays empty and the "id" key
    // is left out.
    std::optional<QString> id;
    if (verb == QLatin1String("add-link")) {
        needs(1);
        id = ctx.wait(controller.addFromLink(rest[0], args.optional("--name")));
    } else if (verb == QLatin1String("connect-this")) {
        needs(0);
        id = ctx.wait(controller.connectToThisServer());
    } else if (verb == QLatin1String("connect-saved")) {
        needs(1);
        ctx.wait(controller.connectToSaved(rest[0]));
    } else if (verb == QLatin1String("internet")) {
        needs(2);
        // Checked here because the call below only compares with "on"; without this, a word such
        // as "yes" would switch the route off.
        if (rest[1] != QLatin1String("on") && rest[1] != QLatin1String("off"))
            throw UsageError("internet ID on|off");
        ctx.wait(controller.setInternetViaServer(rest[0], rest[1] == QLatin1String("on")));
    } else if (verb == QLatin1String("forget")) {
        needs(1);
        ctx.wait(controller.forget(rest[0]));
    } else if (verb == QLatin1String("rename")) {
        needs(2);
        ctx.wait(controller.renameServer(rest[0], rest[1]));
    } else if (verb == QLatin1String("clear-home-route")) {
        needs(0);
        // Takes no ID, unlike the internet verb.
        ctx.wait(controller.clearHomeRoute());
    }
    Json out = Json::object();
    if (id)
        out["id"] = *id;
    // Adds the routing keys after "id", which therefore comes first in the line. None of them is
    // called "id", so update() does not overwrite it.
    out.update(routingJson(ctx.services(), harness));
    ctx.out() << QString::fromStdString(out.dump()) << "\n";
    return 0;
}

} // namespace orbvane::devtool
